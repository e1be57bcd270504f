// Drawing costs of the theme's pictograms and of a themed icon button, both
// repainted many times per second on the play page.
#include "theme/Theme.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_DrawIcon (benchmark::State& state)
{
    const float size = (float)state.range (0);
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    const char* names[] = {"play", "refresh", "star", "midi", "sound", "loop"};
    size_t i = 0;
    for (auto _ : state)
    {
        studio::drawIcon (g, names[i++ % std::size (names)], {2.0f, 2.0f, size, size}, juce::Colours::white);
        benchmark::ClobberMemory ();
    }
}
BENCHMARK (BM_DrawIcon)->Arg (11)->Arg (24);

void BM_IconButtonText (benchmark::State& state)
{
    studio::Theme theme;
    juce::TextButton button ("Tempo y loop");
    button.setComponentID ("ui-icon-loop");
    button.setSize (140, 32);
    button.setLookAndFeel (&theme);
    juce::Image image (juce::Image::ARGB, 140, 32, true);
    juce::Graphics g (image);
    for (auto _ : state)
    {
        theme.drawButtonBackground (g, button, juce::Colour (0xFF2A2A2D), false, false);
        theme.drawButtonText (g, button, false, false);
        benchmark::ClobberMemory ();
    }
    button.setLookAndFeel (nullptr);
}
BENCHMARK (BM_IconButtonText);
} // namespace
