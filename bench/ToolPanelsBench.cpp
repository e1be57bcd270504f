// The tool windows' work on the message thread: the equaliser response curve (computed at
// every step of an effects-slider drag), the effects panel's paint of it, and one tick of
// the mixer (faders follow the engine, the ten meters are drawn).
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "tests/support/EngineTestAccess.h"
#include "theme/Theme.h"
#include "ui/FXPanel.h"
#include "ui/MixerPanel.h"

#include <benchmark/benchmark.h>

namespace
{
void setUpBands (ChannelParams& p)
{
    p.low = 9.0f;
    p.lowHz = 120.0f;
    p.mid = -6.0f;
    p.midHz = 900.0f;
    p.high = 4.0f;
    p.highHz = 7000.0f;
}

void responseCurve (benchmark::State& state)
{
    ChannelParams p;
    setUpBands (p);
    const auto eq = fxpanel::EqualiserSettings::of (p);
    const juce::Rectangle<float> area (15.0f, 515.0f, 590.0f, 80.0f);

    for (auto _ : state)
        benchmark::DoNotOptimize (fxpanel::responseCurve (eq, 48000.0, area));
}
BENCHMARK (responseCurve);

void effectsPanelPaint (benchmark::State& state)
{
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        AudioEngine engine;
        EngineControl control (engine);
        setUpBands (EngineTestAccess (engine).channels[0]);
        PlayPage::FXPanel panel (control, [] {});
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            panel.paint (g);
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (effectsPanelPaint);

void mixerTick (benchmark::State& state)
{
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        AudioEngine engine;
        EngineControl control (engine);
        PlayPage::MixerPanel panel (control, [] {});
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        float level = 0.0f;

        for (auto _ : state)
        {
            for (auto& c : EngineTestAccess (engine).channels)
            {
                c.meter = level;
                c.gain = 0.5f + level;
            }
            level = level > 1.2f ? 0.0f : level + 0.05f;
            panel.timerCallback();
            juce::Graphics g (image);
            panel.paint (g);
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (mixerTick);
} // namespace
