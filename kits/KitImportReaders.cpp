/*
 * Turns a Hydrogen drumkit.xml or an SFZ text file into a SourceKit: instruments with a name, a
 * note and samples, where a sample carries a file, a velocity range and a linear gain. Both
 * readers return a kit even when reading fails, and describe trouble as text lines in kit.problems
 * instead of an error code. Hydrogen is walked as an XML tree in one pass. SFZ takes two:
 * SfzReader first flattens headers, #define and #include into a list of regions, then readSfzKit
 * groups those by key range into instruments. Sample paths and #include paths both go through
 * resolveInsideKit, which ties them to the kit's folder.
 */
#include "kits/KitImport.h"

#include "engine/SampleChooser.h"

#include "core/SettingsFile.h"

#include <cmath>
#include <filesystem>
#include <map>

namespace kitimport
{
namespace
{
namespace fs = std::filesystem;

// Bounds that keep a damaged or hostile file from costing more than a real kit does.
constexpr int maxInstruments = 512;
// Samples past this count are dropped without a report line (see addSample).
constexpr int maxSamplesPerInstrument = 256;
// Counts the files open at once, the main .sfz among them.
constexpr int maxIncludeDepth = 16;
// Counts the files opened over the whole read, the main .sfz among them. It does not fall when a
// file ends, so many short includes side by side are bounded as well as nested ones.
constexpr int maxIncludedFiles = 256;
constexpr juce::int64 maxKitFileBytes = 8 * 1024 * 1024;

// Goes through UTF-8 explicitly: on Windows a path built from a plain narrow string would be read
// in the system code page, and names with accents would break.
fs::path toPath (const juce::File& f)
{
    return fs::u8path (f.getFullPathName().toStdString());
}

// Compares whole path components, not characters, so "/kits/a2" is not taken to be inside
// "/kits/a". It knows nothing of links or "..", so both paths must already be canonical.
bool isInside (const fs::path& child, const fs::path& folder)
{
    auto c = child.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++c)
    {
        if (f->empty())
            continue; // a trailing separator
        if (c == child.end() || *c != *f)
            return false;
    }
    return true;
}

// Velocities run from 1 to 127 here: 0 is raised to 1, since a MIDI note-on with velocity 0 means
// note-off. The finite check comes first because casting a NaN to int is undefined.
int clampVelocity (double v)
{
    if (! std::isfinite (v))
        return 1;
    return (int) juce::jlimit (1.0, 127.0, std::round (v));
}

// Takes a linear gain, not decibels. A negative or non-finite value becomes 1 (unchanged level),
// while a large one is only capped: 40 gives 16.
float safeGain (double g)
{
    if (! std::isfinite (g) || g < 0.0)
        return 1.0f;
    return (float) juce::jmin (g, 16.0);
}

juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}

/** Adds the sample when its path is safe and the file is there; a report line otherwise. */
void addSample (SourceKit& kit, SourceInstrument& instrument, SourceSample sample)
{
    // Both readers add their samples through here, so the limit is enforced in one place. The
    // function returns nothing: a caller that must know whether the sample went in has to compare
    // the size before and after.
    if ((int) instrument.samples.size() >= maxSamplesPerInstrument)
        return;

    juce::String reason;
    // The kit's folder must be set before the first call. An empty File means the path was refused
    // and reason says why; a path that is allowed but leads to nothing is caught by the next
    // check, so the report can tell the two apart.
    sample.file = resolveInsideKit (kit.folder, sample.path, reason);
    if (sample.file == juce::File())
    {
        kit.problems.add ("Ruta rechazada en " + quoted (instrument.name) + ": " + quoted (sample.path) + " (" +
                          reason + ")");
        return;
    }
    if (! sample.file.existsAsFile())
    {
        kit.problems.add ("Falta el archivo de " + quoted (instrument.name) + ": " + quoted (sample.path));
        return;
    }
    instrument.samples.push_back (std::move (sample));
}

juce::String childText (const juce::XmlElement& e, const char* tag)
{
    if (auto* c = e.getChildByName (tag))
        return c->getAllSubText().trim();
    return {};
}

// An absent tag, an empty one and a non-finite value all give the fallback, so callers can do
// arithmetic on the result without checking it.
double childNumber (const juce::XmlElement& e, const char* tag, double fallback)
{
    auto* c = e.getChildByName (tag);
    if (c == nullptr)
        return fallback;
    const auto text = c->getAllSubText().trim();
    if (text.isEmpty())
        return fallback;
    const auto v = text.getDoubleValue();
    return std::isfinite (v) ? v : fallback;
}

/** The sample selection of a Hydrogen instrument or component: round robin and random
    take turns among the layers of one range; velocity (or none) plays the first. */
int hydrogenSelection (const juce::XmlElement& e)
{
    const auto algo = childText (e, "sampleSelectionAlgo").trim().toUpperCase();
    if (algo == "ROUND_ROBIN")
        return (int) variation::Mode::alternate;
    if (algo == "RANDOM")
        return (int) variation::Mode::randomNoRepeat;
    if (algo == "VELOCITY")
        return (int) variation::Mode::firstOnly;
    // Negative means "not stated", which lets an instrument's own choice stand when its component
    // names none.
    return -1;
}

void readHydrogenLayer (SourceKit& kit, SourceInstrument& instrument, const juce::XmlElement& layer, double outerGain)
{
    SourceSample s;
    s.path = childText (layer, "filename");
    // A layer without a file name is skipped silently; it is not counted as a missing file.
    if (s.path.isEmpty())
        return;
    // Hydrogen gives the layer's velocity range as 0..1.
    const auto lo = juce::jlimit (0.0, 1.0, childNumber (layer, "min", 0.0));
    // Limited from below by lo, so a reversed range such as min 0.8, max 0.3 shrinks to a point at
    // 0.8 instead of running backwards.
    const auto hi = juce::jlimit (lo, 1.0, childNumber (layer, "max", 1.0));
    // A velocity v plays the layer when min <= v / 127 <= max: the whole numbers from
    // min x 127 up, to max x 127 down (a hair of slack for the decimals of the file).
    s.loVel = clampVelocity (std::ceil (lo * 127.0 - 1.0e-6));
    // A range too narrow to hold a whole number would end below its start; it keeps the single
    // velocity loVel instead.
    s.hiVel = juce::jmax (s.loVel, clampVelocity (std::floor (hi * 127.0 + 1.0e-6)));
    s.gain = safeGain (outerGain * childNumber (layer, "gain", 1.0));
    addSample (kit, instrument, std::move (s));
}

//==============================================================================
// SFZ

struct SfzReader
{
    // Reads SFZ as a stream of headers and opcodes. The level, the open region, the defines and
    // the default path are shared by the main file and its includes, so one reader serves one kit.
    // Call parseFile once, then endRegion to close the last region, and only then use regions. The
    // kit is held by reference and must outlive the reader.
    explicit SfzReader (SourceKit& k) : kit (k) {}

    SourceKit& kit;
    std::map<juce::String, juce::String> defines;
    // Canonical paths of the files being read right now, outermost first; used to detect a file
    // that includes itself, directly or through others.
    std::vector<fs::path> includeStack;
    int includedFiles = 0;

    enum class Level
    {
        none,
        control,
        global,
        master,
        group,
        region,
        other
    };

    using Opcodes = std::map<juce::String, juce::String>;
    Level level = Level::none;
    // Opcodes gathered so far at each level of inheritance. They stay until a header of the same
    // or a wider level clears them, so one <group> can serve many regions.
    Opcodes global, master, group, region;
    bool inRegion = false;
    juce::String defaultPath;

    // A finished region with what it inherits already merged in, so it can be read without the
    // levels above. It keeps its own default path because a later <control> may change the current
    // one.
    struct Region
    {
        Opcodes opcodes;
        juce::String defaultPath;
    };
    std::vector<Region> regions;

    // Closes the open region, if there is one. Calling it with none open adds nothing, so header
    // can call it every time.
    void endRegion()
    {
        if (inRegion && (int) regions.size() < maxInstruments * maxSamplesPerInstrument)
        {
            // Merges from the widest level to the narrowest, and later writes win: with volume=-6
            // in <group> and volume=-3 in <region>, the region gets -3, while opcodes set only in
            // the group still come through.
            Opcodes merged = global;
            for (auto* layer : { &master, &group, &region })
                for (auto& [k, v] : *layer)
                    merged[k] = v;
            regions.push_back ({ std::move (merged), defaultPath });
        }
        inRegion = false;
        region.clear();
    }

    void header (const juce::String& name)
    {
        // Must run before anything is cleared: the open region still needs the group, master and
        // global opcodes it stands under, and they are merged only here.
        endRegion();
        if (name == "region")
        {
            level = Level::region;
            inRegion = true;
        }
        else if (name == "group")
        {
            level = Level::group;
            group.clear();
        }
        else if (name == "master")
        {
            level = Level::master;
            master.clear();
            // A new <master> also ends the group inside it; otherwise later regions would inherit
            // opcodes from a group of the previous master. <global> clears the two levels below it
            // for the same reason.
            group.clear();
        }
        else if (name == "global")
        {
            level = Level::global;
            global.clear();
            master.clear();
            group.clear();
        }
        else if (name == "control")
            level = Level::control;
        else
            level = Level::other; // <curve>, <effect>, <midi>, <sample>: nothing of ours
    }

    // Files the opcode under the level of the last header. A repeated name overwrites the earlier
    // value, and opcodes before the first header, or under one that is not handled, are dropped.
    void opcode (const juce::String& name, const juce::String& value)
    {
        switch (level)
        {
        case Level::control:
            if (name == "default_path")
                defaultPath = value.replaceCharacter ('\\', '/');
            break;
        case Level::global:
            global[name] = value;
            break;
        case Level::master:
            master[name] = value;
            break;
        case Level::group:
            group[name] = value;
            break;
        case Level::region:
            region[name] = value;
            break;
        case Level::none:
        case Level::other:
            break;
        }
    }

    // Replaces text wherever a name occurs, even inside a longer word: with $KIT defined as Rock,
    // "$KIT_kick.wav" becomes "Rock_kick.wav".
    juce::String substitute (juce::String line) const
    {
        if (! line.containsChar ('$'))
            return line;
        // Longest names first, so that $KEY2 is not taken for $KEY followed by 2.
        std::vector<std::pair<juce::String, juce::String>> byLength (defines.begin(), defines.end());
        std::sort (byLength.begin(), byLength.end(),
                   [] (auto& a, auto& b) { return a.first.length() > b.first.length(); });
        for (auto& [k, v] : byLength)
            line = line.replace (k, v);
        return line;
    }

    static bool isNameChar (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '$';
    }

    static bool isSpace (juce::juce_wchar c) { return juce::CharacterFunctions::isWhitespace (c); }

    // Lines are scanned as arrays of code points: indexing a framework string walks its
    // UTF-8 from the start, which made a long line cost the square of its length.
    using Text = std::basic_string<juce::juce_wchar>;

    static Text toText (const juce::String& s)
    {
        Text t;
        // The byte count is an upper bound, as a code point takes at least one byte in UTF-8, so
        // the loop does not reallocate.
        t.reserve ((size_t) s.getNumBytesAsUTF8());
        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            t.push_back (p.getAndAdvance());
        return t;
    }

    // Half-open range [from, to). An end past the text is cut back and an empty or reversed range
    // gives an empty string, so callers need not check their limits.
    static juce::String toString (const Text& t, size_t from, size_t to)
    {
        to = juce::jmin (to, t.size());
        if (from >= to)
            return {};
        return juce::String (juce::CharPointer_UTF32 (t.data() + from), juce::CharPointer_UTF32 (t.data() + to));
    }

    /** Where the next "name=" or header begins at or after from, or the line's length. */
    static size_t nextOpcodeStart (const Text& line, size_t from)
    {
        // SFZ values may contain spaces, so a space alone does not end one. In "sample=Snare Hit
        // 1.wav lokey=38" the words "Hit" and "1" are not followed by '=', and the value runs on
        // until the space before "lokey=", giving "Snare Hit 1.wav".
        const size_t n = line.size();
        for (size_t i = from; i < n; ++i)
        {
            if (line[i] == '<')
                return i;
            if (! isSpace (line[i]))
                continue;
            size_t j = i + 1;
            while (j < n && isSpace (line[j]))
                ++j;
            size_t k = j;
            while (k < n && isNameChar (line[k]))
                ++k;
            // Needs at least one name character before the '=', so a lone " =" stays part of the
            // value.
            if (k > j && k < n && line[k] == '=')
                return i;
            i = j - 1; // the white space run is done with
        }
        return n;
    }

    void parseDirective (const juce::String& trimmed, const juce::File& rootFolder)
    {
        if (trimmed.startsWith ("#define"))
        {
            // The value is stored as written and takes effect from the next line on, in included
            // files and after them too. A name must start with '$' and have something after it;
            // once 1024 names exist, further #define lines are ignored, even for a known name.
            auto rest = trimmed.substring (7).trim();
            const auto name = rest.upToFirstOccurrenceOf (" ", false, false).trim();
            const auto value = rest.fromFirstOccurrenceOf (" ", false, false).trim();
            if (name.startsWithChar ('$') && name.length() > 1 && defines.size() < 1024)
                defines[name] = value;
        }
        else if (trimmed.startsWith ("#include"))
        {
            // Defines are replaced here because parseLine hands directives over before its own
            // substitution. A path without quotes comes out empty, and include then reports it as
            // refused.
            const auto rest = substitute (trimmed.substring (8)).trim();
            const auto path =
                rest.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            include (rootFolder, path);
        }
    }

    void parseLine (Text line, const juce::File& rootFolder)
    {
        size_t first = 0;
        while (first < line.size() && isSpace (line[first]))
            ++first;
        // Directives are recognised only as the first thing on a line, and take the whole of it.
        if (first < line.size() && line[first] == '#')
        {
            parseDirective (toString (line, first, line.size()).trim(), rootFolder);
            return;
        }
        // Substitution comes before the scan, so a define may supply a value, a part of an opcode
        // name or several opcodes at once. It can change the length, which is why n is read after
        // it.
        if (! defines.empty() && line.find ('$') != Text::npos)
            line = toText (substitute (toString (line, 0, line.size())));

        const size_t n = line.size();
        size_t i = 0;
        // Each branch moves i forward or returns, which is what makes the loop end; keep that true
        // when adding a case.
        while (i < n)
        {
            const auto c = line[i];
            if (isSpace (c))
            {
                ++i;
                continue;
            }
            if (c == '<')
            {
                const auto close = line.find ('>', i);
                if (close == Text::npos)
                {
                    kit.problems.add ("SFZ: cabecera sin cerrar: " +
                                      quoted (toString (line, i, juce::jmin (n, i + 80)).trim()));
                    // Without the '>' there is no telling the header's name from what follows, so
                    // the rest of this line is given up. The level stays as it was and reading
                    // goes on with the next line.
                    return;
                }
                header (toString (line, i + 1, close).trim().toLowerCase());
                i = close + 1;
                continue;
            }
            size_t k = i;
            while (k < n && isNameChar (line[k]))
                ++k;
            if (k == i || k >= n || line[k] != '=')
            {
                // Not an opcode: skip to the next word.
                while (i < n && ! isSpace (line[i]))
                    ++i;
                continue;
            }
            const auto name = toString (line, i, k).toLowerCase();
            const auto end = nextOpcodeStart (line, k + 1);
            opcode (name, toString (line, k + 1, end).trim());
            // Continues at the white space or '<' that ended the value, so a header right behind a
            // value is still seen.
            i = end;
        }
    }

    /** The text without its comments, as lines. */
    static std::vector<Text> linesWithoutComments (const Text& text)
    {
        // Starts with one empty line so that lines.back() is valid from the first character on.
        std::vector<Text> lines (1);
        const size_t n = text.size();
        juce::juce_wchar prev = ' ';
        for (size_t i = 0; i < n;)
        {
            const auto c = text[i];
            const auto d = i + 1 < n ? text[i + 1] : 0;
            if (c == '/' && d == '*')
            {
                size_t j = i + 2;
                while (j + 1 < n && ! (text[j] == '*' && text[j + 1] == '/'))
                {
                    if (text[j] == '\n')
                        lines.emplace_back(); // keep the line structure
                    ++j;
                }
                // An unclosed comment runs to the end of the text; the limit keeps i from passing
                // it.
                i = juce::jmin (n, j + 2);
                prev = ' ';
                continue;
            }
            // "//" starts a comment at a line's start or after white space only, so
            // that a path such as "a//b.wav" survives.
            if (c == '/' && d == '/' && (lines.back().empty() || isSpace (prev)))
            {
                // Stops on the line break without consuming it, so the next turn of the loop
                // starts the new line.
                while (i < n && text[i] != '\n')
                    ++i;
                continue;
            }
            if (c == '\n')
                lines.emplace_back();
            else if (c != '\r')
                lines.back().push_back (c);
            prev = c;
            ++i;
        }
        return lines;
    }

    // Calls itself through parseLine, parseDirective and include. The checks all return before the
    // push, so the push and pop around the reading stay paired.
    void parseFile (const juce::File& file, const juce::File& rootFolder)
    {
        std::error_code ec;
        const auto canonical = fs::weakly_canonical (toPath (file), ec);
        // Only files still open count as a loop: the same file may be included twice in a row,
        // which is normal for shared opcodes.
        for (auto& open : includeStack)
            if (open == canonical)
            {
                kit.problems.add ("SFZ: #include en bucle: " + quoted (file.getFileName()));
                return;
            }
        if ((int) includeStack.size() >= maxIncludeDepth || ++includedFiles > maxIncludedFiles)
        {
            kit.problems.add ("SFZ: demasiados #include: " + quoted (file.getFileName()));
            return;
        }
        if (file.getSize() > maxKitFileBytes)
        {
            kit.problems.add ("SFZ: archivo demasiado grande: " + quoted (file.getFileName()));
            return;
        }

        includeStack.push_back (canonical);
        for (auto& line : linesWithoutComments (toText (settings::loadText (file, maxKitFileBytes))))
            parseLine (std::move (line), rootFolder);
        includeStack.pop_back();
    }

    void include (const juce::File& rootFolder, const juce::String& path)
    {
        juce::String reason;
        // Relative to the main file's folder even when the #include stands in a file of a
        // subfolder; rootFolder is passed down unchanged.
        const auto file = resolveInsideKit (rootFolder, path, reason);
        if (file == juce::File())
        {
            kit.problems.add ("SFZ: #include rechazado: " + quoted (path) + " (" + reason + ")");
            return;
        }
        if (! file.existsAsFile())
        {
            kit.problems.add ("SFZ: falta el #include " + quoted (path));
            return;
        }
        // The included text belongs to the headers around it: a region open before
        // the #include goes on in it, as if its text stood there.
        parseFile (file, rootFolder);
    }
};

/** A damaged file can hold a problem on every line: the report keeps the first ones. */
void capProblems (SourceKit& kit)
{
    constexpr int kept = 100;
    if (kit.problems.size() > kept)
    {
        // Taken before the removal, while size() still has the full count: 250 lines become the
        // first 100 plus one that says 150 more.
        const int more = kit.problems.size() - kept;
        kit.problems.removeRange (kept, more);
        kit.problems.add (juce::String::fromUTF8 ("… y ") + juce::String (more) +
                          juce::String::fromUTF8 (" problemas más"));
    }
}

// The fallback stands in for an absent opcode only; one written with an empty value returns that
// empty text.
juce::String opcodeOr (const SfzReader::Opcodes& o, const char* name, const juce::String& fallback = {})
{
    const auto it = o.find (name);
    return it == o.end() ? fallback : it->second;
}

int intOpcode (const SfzReader::Opcodes& o, const char* name, int fallback)
{
    const auto it = o.find (name);
    // A value with other characters, such as "12.5" or "c4", gives the fallback as a whole instead
    // of its leading digits.
    if (it == o.end() || ! it->second.trim().containsOnly ("-+0123456789"))
        return fallback;
    // Limited while still 64 bits wide, so a number too big for int ends at the limit instead of
    // wrapping in the cast.
    return (int) juce::jlimit ((juce::int64) -100000, (juce::int64) 100000, it->second.trim().getLargeIntValue());
}

int noteOpcode (const SfzReader::Opcodes& o, const char* name, int fallback)
{
    const auto it = o.find (name);
    if (it == o.end())
        return fallback;
    const auto n = parseSfzNote (it->second);
    // Text that is not a note counts as if the opcode were absent: "lokey=xyz" gives 0 with the
    // fallback used for lokey.
    return n < 0 ? fallback : n;
}
} // namespace

//==============================================================================
juce::File resolveInsideKit (const juce::File& kitFolder, const juce::String& relativePath, juce::String& reason)
{
    // Backslashes are turned first, so the checks below need to know one separator only and
    // "..\\kick.wav" is caught like "../kick.wav". On refusal the result is an empty File with
    // reason set; on success reason is left untouched.
    const auto path = relativePath.replaceCharacter ('\\', '/').trim();
    if (path.isEmpty())
    {
        reason = juce::String::fromUTF8 ("ruta vacía");
        return {};
    }
    // Must come before getChildFile, which takes an absolute path as it stands and ignores the
    // folder. The drive test also refuses "C:kick.wav", which has no slash.
    if (path.startsWithChar ('/') || path.startsWithChar ('~') ||
        (path.length() >= 2 && path[1] == ':' && juce::CharacterFunctions::isLetter (path[0])))
    {
        reason = "ruta absoluta";
        return {};
    }
    if (path.containsChar (0))
    {
        reason = juce::String::fromUTF8 ("carácter nulo");
        return {};
    }
    juce::StringArray parts;
    parts.addTokens (path, "/", {});
    // Compared part by part, so a name that merely contains dots, such as "kick..wav", is
    // accepted. A \"..\" is refused even where the path would end up back inside the folder.
    for (auto& part : parts)
        if (part.trim() == "..")
        {
            reason = "\"..\" en la ruta";
            return {};
        }

    const auto file = kitFolder.getChildFile (path);
    if (! file.isAChildOf (kitFolder))
    {
        reason = "fuera de la carpeta del kit";
        return {};
    }
    // A file that does not exist has no canonical path, so it is returned as it is and the caller
    // reports it as missing.
    if (file.exists())
    {
        // A symbolic link (of the file or of a folder on the way) must not lead out.
        std::error_code ec;
        const auto realFile = fs::canonical (toPath (file), ec);
        // The folder is resolved as well: a kit that itself lies behind a link would otherwise
        // never match the real path of its files. The second call is skipped after a failure, as
        // its success would clear ec.
        const auto realFolder = ec ? fs::path() : fs::canonical (toPath (kitFolder), ec);
        if (ec || ! isInside (realFile, realFolder))
        {
            reason = "enlace que sale de la carpeta del kit";
            return {};
        }
    }
    return file;
}

int parseSfzNote (const juce::String& textIn)
{
    // Accepts a MIDI number or a note name and returns 0 to 127, or -1 for anything else. The
    // length limit keeps the digits within what an int can hold.
    const auto text = textIn.trim().toLowerCase();
    if (text.isEmpty() || text.length() > 8)
        return -1;
    if (text.containsOnly ("0123456789"))
    {
        const auto v = text.getIntValue();
        return v <= 127 ? v : -1;
    }
    static const int pitchClass[] = { 9, 11, 0, 2, 4, 5, 7 }; // a b c d e f g
    const auto letter = text[0];
    if (letter < 'a' || letter > 'g')
        return -1;
    int pc = pitchClass[letter - 'a'];
    int i = 1;
    // A 'b' in second place is a flat, while the first letter is always the note, so "bb3" is B
    // flat: 11 - 1 = 10, and 12 x 4 + 10 = 58.
    if (i < text.length() && (text[i] == '#' || text[i] == 'b'))
    {
        pc += text[i] == '#' ? 1 : -1;
        ++i;
    }
    const auto octaveText = text.substring (i);
    // A minus sign may stand only in front, so "c-1" passes and "c1-1" does not.
    if (octaveText.isEmpty() || ! octaveText.containsOnly ("-0123456789") || octaveText.lastIndexOfChar ('-') > 0)
        return -1;
    // Octaves start at -1: c-1 is 0 and c4 is 12 x 5 + 0 = 60. The range is checked on the result
    // because the accidental can cross an octave: cb4 is 59, but cb-1 would be -1 and is refused.
    const auto note = 12 * (octaveText.getIntValue() + 1) + pc;
    return note >= 0 && note <= 127 ? note : -1;
}

SourceKit readHydrogenKit (const juce::File& drumkitXml)
{
    SourceKit kit;
    kit.format = SourceKit::Format::hydrogen;
    kit.folder = drumkitXml.getParentDirectory();
    // The folder's name stands until the file gives one, so a kit that fails to load still has a
    // name.
    kit.name = kit.folder.getFileName();

    if (drumkitXml.getSize() > maxKitFileBytes)
    {
        kit.problems.add ("drumkit.xml demasiado grande");
        return kit;
    }
    const auto xml = settings::parseXmlText (settings::loadText (drumkitXml, maxKitFileBytes));
    if (xml == nullptr)
    {
        kit.problems.add (drumkitXml.existsAsFile() ? juce::String::fromUTF8 ("drumkit.xml no es un XML válido")
                                                    : "No se encuentra drumkit.xml");
        return kit;
    }
    if (! xml->hasTagName ("drumkit_info"))
    {
        kit.problems.add ("drumkit.xml no describe un kit (falta <drumkit_info>)");
        return kit;
    }
    if (const auto name = childText (*xml, "name"); name.isNotEmpty())
        kit.name = name;

    const auto* list = xml->getChildByName ("instrumentList");
    if (list == nullptr)
    {
        kit.problems.add ("drumkit.xml sin <instrumentList>");
        return kit;
    }

    for (auto* inst : list->getChildWithTagNameIterator ("instrument"))
    {
        if ((int) kit.instruments.size() >= maxInstruments)
        {
            kit.problems.add ("Demasiados instrumentos; se leen los primeros " + juce::String (maxInstruments));
            break;
        }
        SourceInstrument instrument;
        instrument.name = childText (*inst, "name");
        const auto noteText = childText (*inst, "midiOutNote");
        // Digits only and three at most, so the conversion cannot overflow; 128 to 999 become -1,
        // and other text leaves the note at its default.
        if (noteText.isNotEmpty() && noteText.containsOnly ("0123456789") && noteText.length() <= 3)
            instrument.note = noteText.getIntValue() <= 127 ? noteText.getIntValue() : -1;
        const double instrumentGain = safeGain (childNumber (*inst, "gain", 1.0));
        instrument.variationMode = hydrogenSelection (*inst);

        bool any = false;
        // Newer kits: layers inside components, each with its own gain.
        for (auto* component : inst->getChildWithTagNameIterator ("instrumentComponent"))
        {
            const double componentGain = instrumentGain * safeGain (childNumber (*component, "gain", 1.0));
            // Overrides the instrument's mode only if the component states one. With several
            // components, the last to state one decides for the whole instrument.
            if (const int mode = hydrogenSelection (*component); mode >= 0)
                instrument.variationMode = mode;
            for (auto* layer : component->getChildWithTagNameIterator ("layer"))
            {
                readHydrogenLayer (kit, instrument, *layer, componentGain);
                // Set by the layer's presence, not by success: layers whose files are missing must
                // not lead to the single-file reading below.
                any = true;
            }
        }
        // Older kits: layers directly in the instrument, or one file.
        for (auto* layer : inst->getChildWithTagNameIterator ("layer"))
        {
            readHydrogenLayer (kit, instrument, *layer, instrumentGain);
            any = true;
        }
        // The oldest form has its file name directly in the instrument, so the instrument element
        // itself is read as the layer. Without min and max it covers all velocities.
        if (! any && inst->getChildByName ("filename") != nullptr)
            readHydrogenLayer (kit, instrument, *inst, instrumentGain);

        // Numbered by position in the kit, so the third instrument without a name becomes
        // "Instrumento 3". An instrument is kept even if none of its samples could be added.
        if (instrument.name.isEmpty())
            instrument.name = "Instrumento " + juce::String ((int) kit.instruments.size() + 1);
        kit.instruments.push_back (std::move (instrument));
    }
    if (kit.instruments.empty())
        kit.problems.add ("drumkit.xml no tiene instrumentos");
    capProblems (kit);
    return kit;
}

SourceKit readSfzKit (const juce::File& sfzFile)
{
    SourceKit kit;
    kit.format = SourceKit::Format::sfz;
    kit.folder = sfzFile.getParentDirectory();
    kit.name = sfzFile.getFileNameWithoutExtension();
    if (! sfzFile.existsAsFile())
    {
        kit.problems.add ("No se encuentra " + quoted (sfzFile.getFileName()));
        return kit;
    }

    SfzReader reader (kit);
    reader.parseFile (sfzFile, kit.folder);
    // A region is stored when the next header arrives; the last one has none after it and would be
    // lost without this call.
    reader.endRegion();

    // One instrument per key range, in the order the file first names it.
    std::map<std::pair<int, int>, size_t> byRange;
    struct Ordered
    {
        SourceSample sample;
        int seqPosition;
    };
    // Runs parallel to kit.instruments: entry i holds the samples of instrument i with their
    // sequence positions. Both must grow together.
    std::vector<std::vector<Ordered>> pending;

    for (auto& r : reader.regions)
    {
        const auto written = opcodeOr (r.opcodes, "sample").replaceCharacter ('\\', '/');
        // Tested before the default path is put in front, which would hide the '*'.
        if (written.isEmpty() || written.startsWithChar ('*'))
            continue; // no file, or a built-in generator (*sine, *noise)
        // Joined with no separator, as default_path is a plain prefix: "Snare/" gives
        // "Snare/01.wav" and "Snare/hit_" gives "Snare/hit_01.wav".
        const auto samplePath = r.defaultPath + written;

        int lo = noteOpcode (r.opcodes, "lokey", 0);
        int hi = noteOpcode (r.opcodes, "hikey", 127);
        // key wins over lokey and hikey even when it comes from a wider level, because the levels
        // are already merged.
        if (const int key = noteOpcode (r.opcodes, "key", -1); key >= 0)
            lo = hi = key;
        if (hi < lo)
            continue; // a region no key reaches

        const auto range = std::make_pair (lo, hi);
        // Only identical ranges share an instrument: 36 to 36 and 36 to 38 give two, although they
        // overlap. Velocity layers and round robins of one key thus end up together.
        auto it = byRange.find (range);
        if (it == byRange.end())
        {
            if ((int) kit.instruments.size() >= maxInstruments)
                continue;
            SourceInstrument instrument;
            auto label = opcodeOr (r.opcodes, "region_label", opcodeOr (r.opcodes, "group_label"));
            instrument.name = label.isNotEmpty() ? label : written.upToLastOccurrenceOf (".", false, false);
            if (lo == hi)
                instrument.note = lo;
            else if (const int centre = noteOpcode (r.opcodes, "pitch_keycenter", -1); centre >= lo && centre <= hi)
                instrument.note = centre;
            // The size is read before the push, so it is the index the new instrument is about to
            // get.
            it = byRange.emplace (range, kit.instruments.size()).first;
            kit.instruments.push_back (std::move (instrument));
            pending.emplace_back();
        }

        SourceSample s;
        s.path = samplePath;
        const int loVel = juce::jlimit (0, 127, intOpcode (r.opcodes, "lovel", 0));
        const int hiVel = juce::jlimit (0, 127, intOpcode (r.opcodes, "hivel", 127));
        // Compared with at least 1, so hivel=0 is skipped, as is a reversed pair such as lovel=100
        // hivel=80.
        if (hiVel < juce::jmax (1, loVel))
            continue; // no velocity reaches it
        s.loVel = juce::jmax (1, loVel);
        s.hiVel = hiVel;
        const auto volume = opcodeOr (r.opcodes, "volume", "0").getDoubleValue();
        // SFZ gives volume in decibels: -6 becomes 10^(-6/20), about 0.5. The upper limit of 24 dB
        // is about 15.85, just under the cap in safeGain.
        s.gain = safeGain (std::pow (10.0, juce::jlimit (-144.0, 24.0, std::isfinite (volume) ? volume : 0.0) / 20.0));
        const int seqLength = juce::jmax (1, intOpcode (r.opcodes, "seq_length", 1));
        // Round robins take turns; random groups (lorand/hirand) are chosen at random.
        auto& modeOf = kit.instruments[it->second].variationMode;
        // A sequence wins whatever the order of the regions: it replaces random, while random is
        // set only where no mode has been chosen yet.
        if (seqLength > 1)
            modeOf = (int) variation::Mode::alternate;
        else if (modeOf < 0 && (r.opcodes.count ("lorand") > 0 || r.opcodes.count ("hirand") > 0))
            modeOf = (int) variation::Mode::randomNoRepeat;
        const int seqPosition = juce::jlimit (1, seqLength, intOpcode (r.opcodes, "seq_position", 1));

        auto& instrument = kit.instruments[it->second];
        // Growth is the sign that the sample was accepted. The stored copy is taken from the
        // instrument because addSample filled in its file there.
        const auto before = instrument.samples.size();
        addSample (kit, instrument, s);
        if (instrument.samples.size() > before)
        {
            pending[it->second].push_back ({ instrument.samples.back(), seqPosition });
        }
    }

    // Round robins play in their sequence order; regions without one keep file order.
    for (size_t i = 0; i < kit.instruments.size(); ++i)
    {
        auto& list = pending[i];
        // Needs a stable sort: regions without seq_position all count as 1 and keep their file
        // order. Positions 2, 1, 1 come out as the two 1s as written, then the 2.
        std::stable_sort (list.begin(), list.end(), [] (auto& a, auto& b) { return a.seqPosition < b.seqPosition; });
        // The instrument's list served for the count limit in addSample until now; it is refilled
        // with the same samples in their final order.
        kit.instruments[i].samples.clear();
        for (auto& o : list)
            kit.instruments[i].samples.push_back (o.sample);
    }

    if (reader.regions.empty())
        kit.problems.add ("SFZ sin regiones");
    capProblems (kit);
    return kit;
}
} // namespace kitimport
