// One paint of the reference kit view at the photo's size with three pieces glowing,
// what the play page's timer costs while hits fade; and the classic view beside it.
#include "theme/Theme.h"
#include "ui/KitView.h"

#include <benchmark/benchmark.h>

namespace
{
void paintKitView (benchmark::State& state, bool referenceView, int glowing)
{
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        const juce::Rectangle<int> area (0, 0, 1344, 756);
        KitView view;
        view.updateScaledPhoto (area);

        std::array<double, piece::count> hitTime {};
        std::array<int, piece::count> hitVelocity {};
        const MidiMap map = defaultMidiMap();
        const PieceId lit[] = { piece::snare, piece::crash1, piece::kick };
        const double now = 100000.0;
        for (int i = 0; i < glowing; ++i)
        {
            hitTime[(size_t) lit[i]] = now - 40.0;
            hitVelocity[(size_t) lit[i]] = 110;
        }

        KitViewState s;
        s.referenceView = referenceView;
        s.selected = piece::hihat;
        s.hovered = piece::ride;
        s.pedalCC4 = true;
        s.pedalPosition = 64;
        s.nowMs = now;
        s.lastHitTime = &hitTime;
        s.lastHitVelocity = &hitVelocity;
        s.midiMap = &map;

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics warm (image); // the scaled masks are made on the first paint at a size
            view.paint (warm, area, s);
        }
        for (auto _ : state)
        {
            juce::Graphics g (image);
            view.paint (g, area, s);
            benchmark::ClobberMemory();
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void BM_KitViewReferencePaint (benchmark::State& state)
{
    paintKitView (state, true, (int) state.range (0));
}
BENCHMARK (BM_KitViewReferencePaint)->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);

void BM_KitViewClassicPaint (benchmark::State& state)
{
    paintKitView (state, false, 3);
}
BENCHMARK (BM_KitViewClassicPaint)->Unit (benchmark::kMicrosecond);

// Decoding the photo and the ten masks, part of building the play page at start-up.
void BM_ReferenceKitDecode (benchmark::State& state)
{
    for (auto _ : state)
    {
        {
            const ReferenceKit kit;
            benchmark::DoNotOptimize (kit.isAvailable());
        }
        juce::ImageCache::releaseUnusedImages(); // decode afresh every time
    }
}
BENCHMARK (BM_ReferenceKitDecode)->Unit (benchmark::kMillisecond);
} // namespace
