/*
 * Turns font files into a typeface by reading glyph outlines through FreeType and storing them as
 * paths. Opening the embedded faces comes first and the metrics are taken from the main one; after
 * that, glyphs are converted one character at a time, looking in the embedded faces, then in
 * installed fonts, then falling back to a replacement glyph. Outlines, advances and kerning are
 * all read in unscaled font units and multiplied by a factor derived from the main face's height.
 * Loading a glyph can open further system faces and keep them in the object, with no locking.
 */
#include "theme/Typefaces.h"

#if ! JUCE_WINDOWS
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace studio
{
namespace
{
FT_Library freeType ()
{
    // One library for the program's life; faces are opened and closed from the
    // message thread only.
    static FT_Library library = [] {
        // Runs once, on the first call; a failed start is remembered as nullptr, which create
        // checks before opening anything.
        FT_Library lib = nullptr;
        return FT_Init_FreeType (&lib) == 0 ? lib : nullptr;
    }();
    return library;
}

struct OutlineSink
{
    juce::Path* path;
    // Belongs to the face being read, not to the typeface, because a fallback face may have a
    // different em size.
    float scale;

    // Font outlines have y pointing up and paths have it pointing down, hence the sign change. At
    // a scale of 0.0005 the point (1000, 1400) becomes (0.5, -0.7).
    juce::Point<float> point (const FT_Vector* v) const { return {(float)v->x * scale, -(float)v->y * scale}; }
};

int moveTo (const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*> (user);
    // FreeType reports where a contour starts but not where it ends, so each new contour closes
    // the one before it. The last one is closed by loadGlyphIfPossible.
    if (!sink->path->isEmpty ())
        sink->path->closeSubPath ();
    sink->path->startNewSubPath (sink->point (to));
    // Zero tells FT_Outline_Decompose to go on; any other value would abort the glyph.
    return 0;
}

int lineTo (const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*> (user);
    sink->path->lineTo (sink->point (to));
    return 0;
}

int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*> (user);
    sink->path->quadraticTo (sink->point (control), sink->point (to));
    return 0;
}

int cubicTo (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*> (user);
    sink->path->cubicTo (sink->point (c1), sink->point (c2), sink->point (to));
    return 0;
}
} // namespace

// Owns one open FreeType face. It is held by unique_ptr so that the handle is closed exactly once.
struct BundledTypeface::Face
{
    FT_Face face = nullptr;
    juce::String file; // for faces opened from the system's fonts
    int index = 0;

    ~Face ()
    {
        // The object is created before the font is opened, so the handle is still null when
        // opening failed.
        if (face != nullptr)
            FT_Done_Face (face);
    }

    // Returns 0 when the character map lacks the character; callers treat 0 as not covered.
    unsigned int glyphFor (juce::juce_wchar c) const { return FT_Get_Char_Index (face, (FT_ULong)c); }
};

juce::Typeface::Ptr BundledTypeface::create (FontData main, std::vector<FontData> fallbacks)
{
    auto* library = freeType ();
    if (library == nullptr)
        return nullptr;

    std::vector<std::unique_ptr<Face>> faces;
    // With the main face in front, one loop opens them all and faces.front() is the main face from
    // then on.
    fallbacks.insert (fallbacks.begin (), main);
    for (const auto& data : fallbacks)
    {
        auto face = std::make_unique<Face> ();
        if (data.data == nullptr ||
            FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data.data), (FT_Long)data.size, 0, &face->face) != 0)
        {
            // The list is empty here only when the main face itself failed. A fallback that cannot
            // be opened is merely skipped.
            if (faces.empty ())
                return nullptr;
            continue;
        }
        faces.push_back (std::move (face));
    }
    return new BundledTypeface (std::move (faces));
}

// Needs at least one open face, which create guarantees.
BundledTypeface::BundledTypeface (std::vector<std::unique_ptr<Face>> f) : faces (std::move (f))
{
    const auto* main = faces.front ()->face;
    // The descender is normally negative, so the subtraction gives the full height. An ascender of
    // 1900 and a descender of -500 give 1/2400, and an ascent of about 0.79.
    scale = 1.0f / (float)(main->ascender - main->descender);
    setCharacteristics (main->family_name, main->style_name, (float)main->ascender * scale, L' ');
}

// Defined here because destroying the face lists needs the complete Face type, which the header
// only declares.
BundledTypeface::~BundledTypeface () = default;

// Asks the embedded faces only; a character reported as missing may still be drawn from an
// installed font.
bool BundledTypeface::hasCharacter (juce::juce_wchar c) const
{
    for (const auto& face : faces)
        if (face->glyphFor (c) != 0)
            return true;
    return false;
}

bool BundledTypeface::fontHasCharacter (const juce::Font& font, juce::juce_wchar c)
{
    const auto typeface = font.getTypefacePtr ();
    const auto* bundled = dynamic_cast<const BundledTypeface*> (typeface.get ());
    return bundled != nullptr && bundled->hasCharacter (c);
}

#if JUCE_WINDOWS
const BundledTypeface::Face* BundledTypeface::systemFaceFor (juce::juce_wchar c)
{
    // Windows has no fontconfig: the fonts folder is searched, the faces that cover
    // the most scripts first, then every other font file in name order. Faces stay
    // open once tried, so each file is read at most once.
    for (const auto& face : systemFaces)
        if (face->glyphFor (c) != 0)
            return face.get ();

    // The list is built once and shared by all instances, while the position in it,
    // systemFontsTried, belongs to each instance.
    static const juce::Array<juce::File> files = [] {
        const auto folder = juce::File::getSpecialLocation (juce::File::windowsSystemDirectory)
                                .getParentDirectory ()
                                .getChildFile ("Fonts");
        juce::Array<juce::File> found;
        for (const auto* name : {"segoeui.ttf", "seguisym.ttf", "msyh.ttc", "yugothm.ttc", "malgun.ttf", "nirmala.ttf",
                                 "ebrima.ttf", "gadugi.ttf", "msjh.ttc", "simsun.ttc", "msgothic.ttc", "arialuni.ttf",
                                 "tahoma.ttf", "arial.ttf", "seguiemj.ttf"})
            if (const auto f = folder.getChildFile (name); f.existsAsFile ())
                found.add (f);
        auto others = folder.findChildFiles (juce::File::findFiles, false, "*.ttf;*.ttc;*.otf");
        others.sort ();
        // Skipping duplicates keeps the preferred fonts at their early positions.
        for (const auto& f : others)
            found.addIfNotAlreadyThere (f);
        return found;
    }();

    while (systemFontsTried < files.size ())
    {
        // The position advances before the file is opened, so an unreadable file is not tried
        // again.
        const auto file = files[systemFontsTried++].getFullPathName ();
        auto face = std::make_unique<Face> ();
        if (FT_New_Face (freeType (), file.toRawUTF8 (), 0, &face->face) != 0)
            continue;
        face->file = file;
        // Kept even when it lacks this character, since the search never returns to the file and a
        // later character may need it.
        systemFaces.push_back (std::move (face));
        const auto* added = systemFaces.back ().get ();
        if (added->glyphFor (c) != 0)
            return added;
    }
    return nullptr;
}
#else
const BundledTypeface::Face* BundledTypeface::systemFaceFor (juce::juce_wchar c)
{
    // Scripts no embedded face covers (song titles in Japanese, say) come from
    // whatever installed font fontconfig finds for the character.
    if (FcInit () == FcFalse)
        return nullptr;

    FcPattern* pattern = FcPatternCreate ();
    FcCharSet* wanted = FcCharSetCreate ();
    FcCharSetAddChar (wanted, (FcChar32)c);
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    // Both substitutions have to be applied to the pattern before FcFontMatch is called.
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    juce::String file;
    int index = 0;
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcCharSet* has = nullptr;
        FcChar8* path = nullptr;
        // FcFontMatch returns the closest font even if it lacks the character, so the coverage is
        // checked here.
        if (FcPatternGetCharSet (match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar (has, (FcChar32)c) &&
            FcPatternGetString (match, FC_FILE, 0, &path) == FcResultMatch)
        {
            // The path belongs to the match and must be copied before the match is destroyed.
            file = juce::String::fromUTF8 (reinterpret_cast<const char*> (path));
            FcPatternGetInteger (match, FC_INDEX, 0, &index);
        }
        FcPatternDestroy (match);
    }
    FcCharSetDestroy (wanted);
    FcPatternDestroy (pattern);
    if (file.isEmpty ())
        return nullptr;

    // A file already open is reused; the index tells apart the faces of one collection file.
    for (const auto& face : systemFaces)
        if (face->file == file && face->index == index)
            return face->glyphFor (c) != 0 ? face.get () : nullptr;

    auto face = std::make_unique<Face> ();
    if (FT_New_Face (freeType (), file.toRawUTF8 (), index, &face->face) != 0)
        return nullptr;
    face->file = file;
    face->index = index;
    systemFaces.push_back (std::move (face));
    const auto* added = systemFaces.back ().get ();
    return added->glyphFor (c) != 0 ? added : nullptr;
}

#endif

bool BundledTypeface::loadGlyphIfPossible (juce::juce_wchar c)
{
    // The first embedded face that maps the character, else an installed one;
    // failing both, the main face's replacement character, so nothing shows as
    // an empty box.
    const Face* source = nullptr;
    unsigned int glyph = 0;
    for (const auto& face : faces)
        if ((glyph = face->glyphFor (c)) != 0)
        {
            source = face.get ();
            break;
        }
    // Control characters and the space never start a search through the installed fonts.
    if (source == nullptr && c > 0x20 && (source = systemFaceFor (c)) != nullptr)
        glyph = source->glyphFor (c);
    if (source == nullptr)
    {
        source = faces.front ().get ();
        glyph = source->glyphFor (0xfffd);
    }

    auto* face = source->face;
    // Unscaled loading leaves the outline and the advance in font units. Glyphs that are not
    // outlines cannot become a path and are refused.
    if (FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    // Fallback glyphs keep their em size relative to the main face.
    const float faceScale = scale * (float)faces.front ()->face->units_per_EM / (float)face->units_per_EM;

    juce::Path shape;
    // With a scale of 1/2400 and a main em of 2048 units, a fallback with an em of 1000 gets
    // 2.048/2400, so both ems come out at 2048/2400.
    OutlineSink sink {&shape, faceScale};
    const FT_Outline_Funcs funcs {moveTo, lineTo, conicTo, cubicTo, 0, 0};
    if (FT_Outline_Decompose (&face->glyph->outline, &funcs, &sink) != 0)
        return false;
    if (!shape.isEmpty ())
        shape.closeSubPath ();
    shape.setUsingNonZeroWinding (face->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL ? false : true);

    addGlyph (c, shape, (float)face->glyph->metrics.horiAdvance * faceScale);

    // Kerning is looked up by glyph index in the main face, so an index from another face would
    // mean a different glyph. The pairs attach to the glyph added just above.
    if (source == faces.front ().get () && FT_HAS_KERNING (face))
        addKerningFor (c, glyph);
    return true;
}

// Walks every character the main face maps and stores the non-zero distances with c on the left.
// This costs one pass over the whole character map for each glyph loaded.
void BundledTypeface::addKerningFor (juce::juce_wchar c, unsigned int glyphIndex)
{
    auto* face = faces.front ()->face;
    FT_UInt right = 0;
    // FreeType signals the end of the character map with a glyph index of 0.
    for (auto code = FT_Get_First_Char (face, &right); right != 0; code = FT_Get_Next_Char (face, code, &right))
    {
        FT_Vector kerning;
        if (FT_Get_Kerning (face, glyphIndex, right, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
            addKerningPair (c, (juce::juce_wchar)code, (float)kerning.x * scale);
    }
}
} // namespace studio
