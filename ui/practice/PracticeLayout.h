#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where everything sits on the "Practicar" page, for a page of the given size. A pure
    function of the size: the page and its tests share it. */
struct PracticeLayout
{
    // The control row: take, exercise, grid, metronome and tempo, calibration.
    juce::Rectangle<int> startButton, exercise, subdivision, metronome, tempoDown, tempo, tempoUp, tap, calibrate,
        compensationLabel, compensation;
    // The exercise's own settings and the status line under them.
    juce::Rectangle<int> optionsRow, status;
    // The plots and figures.
    juce::Rectangle<int> figures, strip, histogram, drift, pieces, positions, progress;
    /** Kept free for the takes: their "Grabar" button and the list "Tomas". */
    juce::Rectangle<int> takes;
    /** With a song's chart: the difficulty, the lanes (where the strip and the two plots are
        without one) and the figures per section (where the positions and the progress are).
        Empty without a chart. */
    juce::Rectangle<int> difficulty, lanes, sections;

    static PracticeLayout compute (int width, int height, bool withChart = false);
};
