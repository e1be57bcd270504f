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

namespace
{
// A new theme reads every glyph on first use (outline and kerning); this is
// what the first paint of the play page pays for its texts.
void BM_ThemeFirstTextLayout (benchmark::State& state)
{
    const char* texts[] = {"Tocar", "Practicar", "Cargar kit", "Carpeta kits", "Mezclador", "Efectos", "Presets",
                           "Platillos", "Audio / ASIO", "Sin conexion MIDI", "AJUSTES DE SONIDO", "Fuerza del golpe",
                           "Tono (grave/agudo)", "Volumen de pieza", u8"Reverberaci\u00f3n (sala)",
                           u8"Pista de acompa\u00f1amiento",
                           "Tempo y loop", "Abrir audio", "Canciones", "Sin salida de audio", "0123456789:./%"};
    for (auto _ : state)
    {
        studio::Theme theme;
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        float width = 0.0f;
        for (const auto& font : {studio::textFont (15.0f), studio::themeFont (15.0f), studio::monoFont (14.0f)})
            for (const char* t : texts)
                width += font.getStringWidthFloat (juce::String::fromUTF8 (t));
        benchmark::DoNotOptimize (width);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
BENCHMARK (BM_ThemeFirstTextLayout)->Unit (benchmark::kMillisecond);
} // namespace
