#include "ui/practice/PracticeLayout.h"

#include <algorithm>

PracticeLayout PracticeLayout::compute (int width, int height, bool withChart)
{
    PracticeLayout l;
    const int w = std::max (width, 0), h = std::max (height, 0);
    auto area = juce::Rectangle<int> (0, 0, w, h).reduced (12, 10);

    // Control row, left to right; what does not fit gets no width.
    auto row = area.removeFromTop (40);
    const auto take = [&row] (int width, int gap = 8) {
        auto r = row.removeFromLeft (std::min (width, row.getWidth()));
        row.removeFromLeft (std::min (gap, row.getWidth()));
        return r;
    };
    l.startButton = take (132, 12);
    l.exercise = take (170);
    l.subdivision = take (140, 14);
    l.metronome = take (112, 4);
    l.tempoDown = take (34, 2);
    l.tempo = take (86, 2);
    l.tempoUp = take (34, 6);
    l.tap = take (96, 14);
    l.status = row;
    for (auto* r : { &l.startButton, &l.exercise, &l.subdivision, &l.metronome, &l.tempoDown, &l.tempo, &l.tempoUp,
                     &l.tap })
        *r = r->withSizeKeepingCentre (r->getWidth(), std::min (36, r->getHeight()));

    // Second row: the exercise's settings on the left, the calibration on the right.
    area.removeFromTop (6);
    auto second = area.removeFromTop (32);
    l.compensation = second.removeFromRight (std::min (second.getWidth(), 110));
    second.removeFromRight (std::min (4, second.getWidth()));
    l.compensationLabel = second.removeFromRight (std::min (second.getWidth(), 140));
    second.removeFromRight (std::min (6, second.getWidth()));
    l.calibrate = second.removeFromRight (std::min (second.getWidth(), 96));
    second.removeFromRight (std::min (12, second.getWidth()));
    if (withChart)
    {
        l.difficulty = second.removeFromLeft (std::min (second.getWidth(), 150));
        second.removeFromLeft (std::min (12, second.getWidth()));
    }
    l.optionsRow = second;
    area.removeFromTop (10);

    // Left: the figures and the plots of the take; right: pieces, positions, progress, takes.
    const int gap = 10;
    auto right = area.removeFromRight (std::max (0, (int) (area.getWidth() * 0.36)));
    area.removeFromRight (std::min (gap, area.getWidth()));
    auto left = area;

    const int leftH = left.getHeight();
    l.figures = left.removeFromTop ((int) (leftH * 0.30));
    left.removeFromTop (std::min (gap, left.getHeight()));
    l.strip = left.removeFromTop ((int) (leftH * 0.34));
    left.removeFromTop (std::min (gap, left.getHeight()));
    l.histogram = left.removeFromLeft ((left.getWidth() - gap) / 2);
    left.removeFromLeft (std::min (gap, left.getWidth()));
    l.drift = left;

    const int rightH = right.getHeight();
    l.pieces = right.removeFromTop ((int) (rightH * 0.38));
    right.removeFromTop (std::min (gap, right.getHeight()));
    l.positions = right.removeFromTop ((int) (rightH * 0.19));
    right.removeFromTop (std::min (gap, right.getHeight()));
    l.progress = right.removeFromTop ((int) (rightH * 0.22));
    right.removeFromTop (std::min (gap, right.getHeight()));
    l.takes = right;

    if (withChart)
    {
        l.lanes = l.strip.getUnion (l.histogram).getUnion (l.drift);
        l.sections = l.positions; // "Progreso" stays: the song's runs at its difficulty
    }
    return l;
}
