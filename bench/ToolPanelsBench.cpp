// The tool windows' work on the message thread: the equaliser response curve (computed at
// every step of an effects-slider drag), the effects panel's paint of it, and one tick of
// the mixer (faders follow the mix model, the ten meters are drawn).
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "tests/support/EngineTestAccess.h"
#include "theme/Theme.h"
#include "ui/FXPanel.h"
#include "ui/MixerPanel.h"

#include <benchmark/benchmark.h>

namespace
{
strip::Values bands()
{
    strip::Values p;
    p[strip::low] = 9.0f;
    p[strip::lowHz] = 120.0f;
    p[strip::mid] = -6.0f;
    p[strip::midHz] = 900.0f;
    p[strip::high] = 4.0f;
    p[strip::highHz] = 7000.0f;
    return p;
}

void responseCurve (benchmark::State& state)
{
    const auto eq = fxpanel::EqualiserSettings::of (bands());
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
        MixModel mix (control);
        mix.setStrip (0, bands());
        PlayPage::FXPanel panel (mix, control, [] {});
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
        MixModel mix (control);
        PlayPage::MixerPanel panel (mix, control, [] {});
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        float level = 0.0f;

        for (auto _ : state)
        {
            for (PieceId p = 0; p < piece::count; ++p)
            {
                EngineTestAccess (engine).channels[(size_t) p].meter = level;
                mix.set (p, strip::gain, 0.5f + level);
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
