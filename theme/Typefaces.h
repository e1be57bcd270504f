#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace studio
{
/** A typeface built from font files embedded in the program, with fallback
    faces for the characters the main face lacks.

    Glyphs are read on first use. A character is taken from the first face whose
    character map has it, else from an installed font that has it; kerning comes
    from the main face. A character no font has is drawn as the main face's
    replacement character, never as an empty "missing glyph" box. Faces are used
    from the message thread. */
class BundledTypeface : public juce::CustomTypeface
{
public:
    struct FontData
    {
        const void* data = nullptr; // must outlive the typeface (embedded data does)
        size_t size = 0;
    };

    /** Nullptr when the main face cannot be read. */
    static juce::Typeface::Ptr create (FontData main, std::vector<FontData> fallbacks);

    ~BundledTypeface () override;

    /** True when one of the embedded faces has a glyph for the character. */
    bool hasCharacter (juce::juce_wchar c) const;

    /** True when the font's typeface is a BundledTypeface with the character.
        False for any other typeface, whose coverage is unknown. */
    static bool fontHasCharacter (const juce::Font& font, juce::juce_wchar c);

protected:
    bool loadGlyphIfPossible (juce::juce_wchar c) override;

private:
    struct Face;
    explicit BundledTypeface (std::vector<std::unique_ptr<Face>> faces);

    void addKerningFor (juce::juce_wchar c, unsigned int glyphIndex);
    const Face* systemFaceFor (juce::juce_wchar c);

    std::vector<std::unique_ptr<Face>> faces;
    std::vector<std::unique_ptr<Face>> systemFaces; // opened on demand, kept for reuse
#if JUCE_WINDOWS
    int systemFontsTried = 0; // files of the Windows fonts folder opened so far, in search order
#endif
    float scale = 1.0f; // font units of the main face to the typeface's unit height

    JUCE_DECLARE_NON_COPYABLE (BundledTypeface)
};
} // namespace studio
