#include "engine/SongFolder.h"

#include "core/RegularFileRead.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

namespace songfolder
{
namespace
{
std::optional<bool> boolean (const juce::String& value)
{
    const auto v = value.trim().toLowerCase();
    if (v == "true" || v == "1" || v == "yes")
        return true;
    if (v == "false" || v == "0" || v == "no")
        return false;
    return std::nullopt;
}

const char* const stemBases[] = { "song", "guitar", "bass", "rhythm", "keys", "vocals", "vocals_1", "vocals_2",
                                  "crowd", "drums", "drums_1", "drums_2", "drums_3", "drums_4" };
const char* const stemExtensions[] = { ".ogg", ".opus", ".mp3", ".wav", ".flac" };
} // namespace

std::optional<double> readNumber (const juce::String& text)
{
    // Not the framework's reader: it gathers an exponent's digits in an int that a
    // downloaded "1e9999999999" overflows.
    const auto t = text.trim().toStdString();
    if (t.empty() || t.size() > 32)
        return std::nullopt;
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    double n = 0.0;
    const auto [end, error] = std::from_chars (begin, t.data() + t.size(), n);
    if (error != std::errc() || end != t.data() + t.size() || ! std::isfinite (n))
        return std::nullopt;
    return n;
}

juce::String textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0) // an empty block may hold no pointer at all
        return {};
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        const bool little = bytes[0] == 0xff;
        juce::String text;
        text.preallocateBytes (size);
        for (size_t i = 2; i + 1 < size; i += 2)
        {
            const auto unit = (juce::juce_wchar) (little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1]);
            // Surrogate halves stand alone here: what they would pair into is no text a song needs.
            text += (unit >= 0xd800 && unit <= 0xdfff) || unit == 0 ? (juce::juce_wchar) 0xfffd : unit;
        }
        return text;
    }
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }
    const auto* chars = reinterpret_cast<const char*> (bytes);
    if (juce::CharPointer_UTF8::isValidString (chars, (int) size) && std::memchr (chars, 0, size) == nullptr)
        return juce::String::fromUTF8 (chars, (int) size);
    juce::String text;
    text.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        text += bytes[i] == 0 ? (juce::juce_wchar) 0xfffd : (juce::juce_wchar) bytes[i];
    return text;
}

SongIni readSongIni (const juce::String& text)
{
    SongIni ini;
    const auto lines = juce::StringArray::fromLines (text.substring (0, (int) maxSongIniBytes));
    const bool hasSongSection = std::any_of (lines.begin(), lines.end(), [] (const juce::String& l) {
        return l.trim().equalsIgnoreCase ("[song]");
    });
    bool inSong = ! hasSongSection;
    for (const auto& raw : lines)
    {
        const auto line = raw.trim();
        if (line.startsWithChar ('['))
        {
            inSong = ! hasSongSection || line.equalsIgnoreCase ("[song]");
            continue;
        }
        if (! inSong || line.startsWithChar (';') || line.startsWithChar ('#'))
            continue;
        const int eq = line.indexOfChar ('=');
        if (eq <= 0)
            continue;
        const auto key = line.substring (0, eq).trim().toLowerCase();
        const auto value = line.substring (eq + 1).trim().substring (0, 200);
        if (key == "name")
            ini.name = value;
        else if (key == "artist")
            ini.artist = value;
        else if (key == "album")
            ini.album = value;
        else if (key == "genre")
            ini.genre = value;
        else if (key == "year")
            ini.year = value;
        else if (key == "charter" || (key == "frets" && ini.charter.isEmpty()))
            ini.charter = value;
        else if (key == "delay")
        {
            if (const auto n = readNumber (value); n && std::abs (*n) <= 60000.0)
                ini.delayMs = *n;
        }
        else if (key == "song_length")
        {
            if (const auto n = readNumber (value); n && *n > 0.0 && *n < 1.0e8)
                ini.songLengthMs = *n;
        }
        else if (key == "pro_drums")
            ini.proDrums = boolean (value);
        else if (key == "five_lane_drums")
            ini.fiveLane = boolean (value);
    }
    return ini;
}

std::optional<SongIni> readSongIniFile (const juce::File& file)
{
    const auto read = settings::readRegularFile (file, maxSongIniBytes);
    if (! read.wasRead())
        return std::nullopt;
    return readSongIni (textFromBytes (read.bytes.getData(), read.bytes.getSize()));
}

namespace
{
std::atomic<bool> drumStemsMuted { false };
}

void setDrumStemsMuted (bool muted) noexcept
{
    drumStemsMuted.store (muted, std::memory_order_relaxed);
}

bool areDrumStemsMuted() noexcept
{
    return drumStemsMuted.load (std::memory_order_relaxed);
}

bool isEntryName (const juce::String& fileName)
{
    return fileName.equalsIgnoreCase ("song.ini") || fileName.equalsIgnoreCase ("notes.mid")
           || fileName.equalsIgnoreCase ("notes.chart");
}

juce::File entryFile (const SongFolder& folder)
{
    const auto ini = folder.folder.getChildFile ("song.ini");
    if (settings::isRegularFile (ini))
        return ini;
    return folder.chartFile;
}

bool isStemName (const juce::String& fileName)
{
    for (const auto* base : stemBases)
        for (const auto* ext : stemExtensions)
            if (fileName.equalsIgnoreCase (juce::String (base) + ext))
                return true;
    return false;
}

bool isDrumStemName (const juce::String& fileName)
{
    return isStemName (fileName) && fileName.startsWithIgnoreCase ("drums");
}

std::optional<SongFolder> readSongFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return std::nullopt;
    SongFolder song;
    song.folder = folder;

    bool hasIni = false;
    const auto iniFile = folder.getChildFile ("song.ini");
    if (const auto ini = readSongIniFile (iniFile))
    {
        song.ini = *ini;
        hasIni = true;
    }
    for (const auto* name : { "notes.mid", "notes.chart" })
        if (const auto f = folder.getChildFile (name); settings::isRegularFile (f))
        {
            song.chartFile = f;
            break;
        }

    // A song folder holds a few files; a folder of thousands is not one.
    int looked = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        if (++looked > 500)
            break;
        const auto f = entry.getFile();
        if (! isStemName (f.getFileName()) || ! settings::isRegularFile (f))
            continue;
        song.stems.push_back (f);
    }
    std::sort (song.stems.begin(), song.stems.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    for (const auto& f : song.stems)
        if (isDrumStemName (f.getFileName()))
            song.drumStems.push_back (f);

    if (song.chartFile == juce::File() && ! (hasIni && ! song.stems.empty()))
        return std::nullopt;
    if (song.ini.name.isEmpty())
        song.ini.name = folder.getFileName();
    return song;
}
} // namespace songfolder
