// One paint of the play-along lane view at the practice page's size: a dense chart (sixteenth
// hi-hats, kick and snare, toms and crashes at 180 BPM), mid-take with notes played, missed
// and extra strokes on screen: what the page's refresh costs while a song plays.
#include "theme/Theme.h"
#include "ui/practice/ChartLanes.h"

#include <benchmark/benchmark.h>

namespace
{
double t (int i, double step)
{
    return i * step;
}

chart::DrumChart denseChart (double seconds, double bpm)
{
    chart::DrumChart c;
    const double sixteenth = 60.0 / bpm / 4.0;
    const auto add = [&] (double t, PieceId p) {
        chart::ChartNote n;
        n.seconds = t;
        n.piece = p;
        n.accepts = (std::uint16_t) (1u << p);
        c.notes.push_back (n);
    };
    for (int i = 0; t (i, sixteenth) < seconds; ++i)
    {
        const double at = i * sixteenth;
        add (at, i % 32 == 0 ? piece::crash1 : piece::hihat);
        if (i % 8 == 0)
            add (at, piece::kick);
        if (i % 8 == 4)
            add (at, piece::snare);
        if (i % 32 >= 28)
            add (at, i % 2 == 0 ? piece::tom1 : piece::tom3);
        if (i % 16 == 0)
            c.bars.push_back (at);
    }
    c.sections = { { 0.0, "Intro" }, { seconds / 2.0, "Coro" } };
    return c;
}

void BM_ChartLanesPaint (benchmark::State& state)
{
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        const juce::Rectangle<int> area (0, 0, (int) state.range (0), (int) state.range (1));
        const auto c = denseChart (120.0, 180.0);
        std::vector<chart::Stroke> strokes;
        for (size_t i = 0; i < c.notes.size(); ++i)
            if (c.notes[i].seconds < 60.5 && i % 7 != 3)
                strokes.push_back ({ c.notes[i].seconds + ((int) (i % 5) - 2) * 0.012, c.notes[i].piece, 100 });
        strokes.push_back ({ 60.3, piece::ride, 90 });
        chart::ChartScorer scorer (c, {});
        for (const auto& s : strokes)
            scorer.addStroke (s);
        scorer.advanceTo (60.5);

        chartlanes::View view;
        view.chart = &c;
        view.scorer = &scorer;
        view.songSeconds = 60.5;
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            chartlanes::paint (g, area.toFloat(), view);
            benchmark::ClobberMemory();
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_ChartLanesPaint)->Args ({ 1100, 420 })->Args ({ 1340, 520 })->Unit (benchmark::kMicrosecond);
} // namespace
