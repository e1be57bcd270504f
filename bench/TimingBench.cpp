// Timing practice: scoring a one-hour take (30,000 hits) as tiskalon-timing does, from the
// MIDI file's bytes to the figures; and one repaint of the practice page's figures and plots
// (strip, histogram, drift) after a take, what its 30 Hz timer costs while hits come.
#include "practice/TakeScoring.h"
#include "practice/TimingTake.h"
#include "theme/Theme.h"
#include "ui/practice/PracticePage.h"
#include "ui/practice/TimingPlots.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
/** An hour at 125 BPM: kick and snare on the beats, hi-hat eighths, a ghost note, 4 hits a beat. */
juce::MemoryBlock hourTake()
{
    constexpr int ppq = 960;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (480000), 0.0);
    juce::Random random (3);
    const int beats = 7500;
    for (int b = 0; b < beats; ++b)
    {
        const auto at = [&] (double beat, int note) {
            const double tick = std::max (0.0, beat * ppq + (random.nextFloat() - 0.5f) * 20.0f);
            track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) (60 + random.nextInt (60))), tick);
        };
        at (b, b % 2 == 0 ? 36 : 38);
        at (b, 42);
        at (b + 0.5, 42);
        at (b + 0.75, 38);
    }
    track.sort();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ppq);
    file.addTrack (track);
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    file.writeTo (out);
    out.flush();
    return data;
}

void BM_ScoreHourTake (benchmark::State& state)
{
    const auto data = hourTake();
    int hits = 0;
    for (auto _ : state)
    {
        juce::MemoryInputStream in (data, false);
        const auto result = practice::scoreMidiTake (in, {});
        hits = result.score.all.hits;
        benchmark::DoNotOptimize (result.score.all.meanMs);
    }
    state.counters["hits"] = hits;
}
BENCHMARK (BM_ScoreHourTake)->Unit (benchmark::kMillisecond);

/** A take of range(0) hits at 120 BPM as the engine reports them. */
practice::TimingTake liveTake (int hits)
{
    practice::TimingTake take (48000.0);
    take.start();
    juce::Random random (5);
    for (int i = 0; i < hits / 3; ++i)
    {
        const std::int64_t beat = 1000 + (std::int64_t) i * 24000;
        take.addBeat ({ beat, i % 4, 4, 120.0, (i / 8) % 2 == 0 });
        take.addHit (beat + random.nextInt (960) - 480, i % 2 == 0 ? 8 : 6, 100);
        take.addHit (beat + random.nextInt (480) - 240, 2, 80);
        take.addHit (beat + 12000 + random.nextInt (480) - 240, 2, 70);
    }
    return take;
}

void BM_PracticePagePaint (benchmark::State& state)
{
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        const auto take = liveTake ((int) state.range (0));
        const auto all = take.figures();
        const auto heard = take.figures ([] (const practice::TimingHit& h) { return h.heard; });
        const auto silent = take.figures ([] (const practice::TimingHit& h) { return ! h.heard; });
        std::vector<std::pair<int, practice::TimingFigures>> pieces;
        for (int p : take.piecesHit())
            pieces.emplace_back (p, take.pieceFigures (p));
        std::vector<practice::ProgressPoint> progress;
        for (int i = 0; i < 30; ++i)
            progress.push_back ({ i * 60000LL, 5.0 + i % 7, 60.0 + i });
        std::vector<practice::TimingHit> recent (take.getHits().end() - 32, take.getHits().end());

        PracticePage::View v;
        v.take = &take;
        v.all = &all;
        v.heard = &heard;
        v.silent = &silent;
        v.pieces = &pieces;
        v.progress = &progress;
        v.recent = &recent;
        v.running = true;

        // The page below the top bar at the design size, as it paints: its fixed picture, then
        // what changes over it.
        const auto layout = PracticeLayout::compute (1120, 620);
        juce::Image fixed (juce::Image::RGB, 1120, 620, false);
        {
            juce::Graphics g (fixed);
            PracticePage::paintFixed (g, layout, { 0, 0, 1120, 620 });
        }
        juce::Image image (juce::Image::RGB, 1120, 620, true);
        {
            juce::Graphics warm (image); // glyphs cached on the first paint
            PracticePage::paintView (warm, layout, v);
        }
        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.drawImageAt (fixed, 0, 0);
            PracticePage::paintView (g, layout, v, practiceplots::Layer::changing);
            benchmark::ClobberMemory();
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
// A few minutes of playing, and a whole hour.
BENCHMARK (BM_PracticePagePaint)->Arg (600)->Arg (30000)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
/** Each plot alone in its place at the design size: 0 strip, 1 histogram, 2 drift. */
void BM_PracticePlot (benchmark::State& state)
{
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        const auto take = liveTake (600);
        const auto all = take.figures();
        std::vector<practice::TimingHit> recent (take.getHits().end() - 32, take.getHits().end());
        const auto layout = PracticeLayout::compute (1120, 620);
        juce::Image image (juce::Image::RGB, 1120, 620, true);
        const auto paint = [&] (juce::Graphics& g) {
            switch (state.range (0))
            {
                case 0: practiceplots::paintStrip (g, layout.strip.toFloat(), recent); break;
                case 1: practiceplots::paintHistogram (g, layout.histogram.toFloat(), take.getHits(), all.meanMs); break;
                case 3: g.fillAll (juce::Colour (studio::palette::windowBackground)); break;
                case 4: practiceplots::paintPositions (g, layout.positions.toFloat(), all, 4); break;
                default: practiceplots::paintDrift (g, layout.drift.toFloat(), take.getHits(), all); break;
            }
        };
        {
            juce::Graphics warm (image);
            paint (warm);
        }
        for (auto _ : state)
        {
            juce::Graphics g (image);
            paint (g);
            benchmark::ClobberMemory();
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_PracticePlot)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
} // namespace
