#include "theme/Theme.h"
#include "theme/Typefaces.h"

#include "BinaryData.h"

#if ! JUCE_WINDOWS
#include <fontconfig/fontconfig.h>
#endif
#include <gtest/gtest.h>

namespace
{
// Every text the program shows, as written in the interface, plus the symbols
// and Spanish marks that texts and user data commonly bring.
const char* const programTexts[] = {
    "Tocar", "Practicar", "Practice / Play Along", "Tiskalon Studio", "Studio Default", "Kit 2D", "Kit 3D",
    "Abrir audio", "Abrir cancion", "Cargar kit", "Carpeta", "Carpeta kits", "Escuchar", "Probar pieza", "Probar",
    "Mezclador", "Audio / ASIO", "Opciones", "Efectos", "Efectos DSP", "Platillos", "Presets", "Tempo y loop",
    "Tempo, loop y metronomo", "Anterior", "Siguiente", "Favorito", "Favoritos", "Quitar fav.", "Ver MIDI",
    "Ocultar MIDI", "Vista clasica", "Play", "Pausa", "Stop", "Marcar A", "Marcar B", "Loop A/B", "Limpiar",
    "Tap Tempo", "Sin cuenta", "2/4", "3/4", "4/4", "6/8 (6 pulsos)", "Metronomo con Play", "Acento",
    "Mapear MIDI", "Golpea: ", "Restaurar mapa", "Mapa restaurado", "Mapeo cancelado", "Sin mapa",
    "No se pudo guardar el mapa", "Sin notas asignadas", "Notas MIDI de la pieza", "Dispositivo MIDI",
    "Actualizar dispositivos MIDI", "Sin conexion MIDI", "MIDI conectado: ", "Conectado: ", "Pedal CC4",
    "Pedal HH", "Pedal de hi-hat", "Pedal: esperando CC4", "Pedal: por notas MIDI", "% abierto", "abierto",
    "cerrado", "entreabierto", "Batería", "Música", "Pista de acompañamiento", "Reverberación (sala)",
    "Volumen de bateria", "Volumen musica", "Volumen de pieza", "Crash 1", "Crash 2", "Hi-hat", "Ride", "Tom 1",
    "Tom 2", "Tom 3", "Tarola", "Bombo", "Platillo", "Tambor", "Graves (dB)", "Medios (dB)", "Agudos (dB)",
    "Graves (Hz)", "Medios (Hz)", "Agudos (Hz)", "Afinacion (st)", "Tono (grave/agudo)", "Compresor",
    "Threshold (dB)", "Ratio", "Reverb (0-1)", "Bypass", "Mute", "Solo", "Limitador master", "Restaurar FX",
    "Ataque", "Resonancia", "Conservar resonancia", "Curva (menor = fuerte)", "Umbral hard", "Equilibrar samples",
    "Respuesta de platillos", "Suave 32", "Medio 64", "Fuerte 120", "Fuerza del golpe", "Ultimo golpe: ",
    "Sonido del golpe: ", "Sonido: sin golpe", "Sonido: sintetico", "Hi-hat: sin golpe", "Sin golpes",
    "Biblioteca", "Canciones", "Historial", "Buscar canciones", "+ Archivos", "Agregar musica",
    "Crear playlist...", "Renombrar playlist...", "Eliminar playlist", "Nombre de lista", "Usa un nombre nuevo",
    "Quitar cancion de esta lista", "Quitar de biblioteca (no elimina archivo)", "Agregar cancion a playlist",
    "Importa o arrastra canciones", "Indexando...", "Indexacion en curso", "Sin canciones nuevas",
    " canciones nuevas", "No hay resultados", "Archivo no disponible", "Archivo de audio incompatible",
    "Lista para reproducir", "Sin cancion", "Sin audio", "Sin salida de audio", "Cargar preset", "Guardar preset",
    "Preset aplicado", "Preset OK", "Error: preset invalido o no guardado", "Natural Acoustic", "Modern Metal",
    "Heavy Metal", "Alternative Rock", "Power Crash", "Warm Cymbals", "Selecciona un kit o una carpeta de kits",
    " kits encontrados. Selecciona uno.", "No se encontraron WAV compatibles",
    "Sin kits WAV compatibles en esa carpeta", " samples cargados", "CPU audio: ", "Voces: ", "/96",
    "Sobrecargas: ", "| Picos > 0.95: ", "Buffer: ", " ms", " dB", "-inf dB", " BPM", " % (tono variable)",
    "Cancelar", "OK", " · Activa",
    // Marks, symbols and letters beyond the texts above.
    "¿Guardar? ¡Listo! ñÑ áéíóúü ÁÉÍÓÚÜ ç ª º", "↻", "→ ← ↑ ↓ — – … · × ± − ≤ ≥ ° ² ³ € “ ” ‘ ’ « »",
    "★ ☆ ♪ ♫ ▶ ■ ● ✓",
};

bool installed (const char* family)
{
    return studio::Theme::isTypefaceInstalled (family);
}

class TextCoverage : public ::testing::Test
{
protected:
    TextCoverage () { juce::LookAndFeel::setDefaultLookAndFeel (&theme); }
    ~TextCoverage () override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    studio::Theme theme;
};

juce::Image drawn (const juce::String& text, const juce::Font& font)
{
    juce::Image image (juce::Image::ARGB, 60, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, 4, 30);
    return image;
}

int ink (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < image.getWidth (); ++x)
            n += image.getPixelAt (x, y).getAlpha () > 0;
    return n;
}

bool same (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight (); ++y)
        for (int x = 0; x < a.getWidth (); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST_F (TextCoverage, EveryCharacterOfEveryTextHasAGlyphInEveryThemeFont)
{
    struct Face
    {
        const char* what;
        juce::Font font;
        bool ours;
    };
    const Face faces[] = {
        {"text", studio::textFont (15.0f), !installed ("Segoe UI")},
        {"semibold", studio::themeFont (15.0f), !installed ("Segoe UI")},
        {"bold", studio::textFont (22.0f, "Bold"), !installed ("Segoe UI")},
        {"mono", studio::monoFont (14.0f), !installed ("Consolas")},
        {"menu", theme.getPopupMenuFont (), !installed ("Segoe UI")},
        {"framework default", juce::Font (15.0f), !installed ("Segoe UI")},
    };
    for (const auto& face : faces)
    {
        if (!face.ours)
            continue; // an installed system face: its coverage is the system's
        for (const char* text : programTexts)
        {
            const auto s = juce::String::fromUTF8 (text);
            for (auto p = s.getCharPointer (); !p.isEmpty ();)
            {
                const auto c = p.getAndAdvance ();
                EXPECT_TRUE (studio::BundledTypeface::fontHasCharacter (face.font, c))
                    << face.what << ": U+" << juce::String::toHexString ((int)c).toStdString () << " in \"" << text
                    << "\"";
            }
        }
    }
}

TEST_F (TextCoverage, SymbolsTheMainFaceLacksRenderFromTheFallback)
{
    if (installed ("Segoe UI"))
        GTEST_SKIP () << "system text face";
    const auto font = studio::themeFont (24.0f);
    const auto replacement = drawn (juce::String::charToString (0xfffd), font);

    // The refresh arrow and the right arrow are not in the main face.
    for (const juce::juce_wchar c : {(juce::juce_wchar)0x21bb, (juce::juce_wchar)0x2192, (juce::juce_wchar)0x2605})
    {
        const auto image = drawn (juce::String::charToString (c), font);
        EXPECT_GT (ink (image), 30) << std::hex << (int)c;
        EXPECT_FALSE (same (image, replacement)) << std::hex << (int)c;
    }

    // An unassigned code point, which no font maps, shows the replacement mark
    // rather than an empty box.
    EXPECT_TRUE (same (drawn (juce::String::charToString (0x0378), font), replacement));
}

TEST_F (TextCoverage, CharactersNoEmbeddedFaceHasComeFromInstalledFonts)
{
    if (installed ("Segoe UI"))
        GTEST_SKIP () << "system text face";
    // Mathematical bold capital A: not embedded; found among the installed fonts
    // when any has it.
    const juce::juce_wchar c = 0x1d400;
#if JUCE_WINDOWS
    GTEST_SKIP () << "which installed font has U+1D400 is asked of fontconfig, which Windows lacks";
#else
    FcPattern* pattern = FcPatternCreate ();
    FcCharSet* wanted = FcCharSetCreate ();
    FcCharSetAddChar (wanted, (FcChar32)c);
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcObjectSet* fields = FcObjectSetBuild (FC_FILE, nullptr);
    FcFontSet* found = FcFontList (nullptr, pattern, fields);
    const bool anyHasIt = found != nullptr && found->nfont > 0;
    if (found != nullptr)
        FcFontSetDestroy (found);
    FcObjectSetDestroy (fields);
    FcCharSetDestroy (wanted);
    FcPatternDestroy (pattern);
    if (!anyHasIt)
        GTEST_SKIP () << "no installed font has U+1D400";
#endif

    const auto font = studio::themeFont (24.0f);
    EXPECT_FALSE (studio::BundledTypeface::fontHasCharacter (font, c));
    const auto image = drawn (juce::String::charToString (c), font);
    EXPECT_GT (ink (image), 30);
    EXPECT_FALSE (same (image, drawn (juce::String::charToString (0xfffd), font)));
}

TEST_F (TextCoverage, MainFaceMeasuresLikeTheFrameworksReadingOfTheSameFile)
{
    if (installed ("Segoe UI"))
        GTEST_SKIP () << "system text face";
    // Advances and kerning survive the fallback wrapper: same widths as the
    // framework's own face made from the same embedded file.
    const juce::Font reference (juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansSemibold_ttf,
                                                                        (size_t)BinaryData::OpenSansSemibold_ttfSize));
    const auto font = studio::themeFont (30.0f);
#if JUCE_WINDOWS
    // There the framework reads the file with Windows' own font engine, whose
    // advances differ from the font's by up to 0.1 %.
    const float tolerance = 0.05f;
#else
    const float tolerance = 0.01f;
#endif
    for (const char* text : {"AV", "To", "Tempo y loop", u8"Reverberaci\u00f3n (sala)", "LT Yo"})
    {
        const auto s = juce::String::fromUTF8 (text);
        EXPECT_NEAR (font.getStringWidthFloat (s), reference.withHeight (30.0f).getStringWidthFloat (s), tolerance) << text;
    }
    EXPECT_LT (font.getStringWidthFloat ("AV"), font.getStringWidthFloat ("A") + font.getStringWidthFloat ("V") - 0.5f);
}
