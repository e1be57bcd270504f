#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** A rhythm-game song folder: song.ini, notes.mid or notes.chart, and audio stems. */
namespace songfolder
{
struct SongIni
{
    juce::String name, artist, album, genre, year, charter;
    std::optional<double> delayMs;
    std::optional<bool> proDrums, fiveLane;
    double songLengthMs = 0.0; // 0: not given
};

inline constexpr juce::int64 maxSongIniBytes = 64 * 1024;

/** A decimal number of a downloaded file's text ("-120", "0.25", "1e3"), or nothing when the
    text is not one whole finite number. */
std::optional<double> readNumber (const juce::String& text);

/** Text from a downloaded file's bytes: UTF-8 (its byte-order mark dropped) where the bytes
    are valid UTF-8, UTF-16 behind its byte-order mark, else Latin-1, as older song
    folders were written. Never a string the framework would read past the end of. */
juce::String textFromBytes (const void* data, size_t size);

/** Reads song.ini's text: "key = value" lines of its "[song]" section (any section when it
    has none), keys in any case; what it cannot read keeps its default. */
SongIni readSongIni (const juce::String& text);

struct SongFolder
{
    juce::File folder;
    SongIni ini;
    juce::File chartFile;             // notes.mid or notes.chart; none when the folder has neither
    std::vector<juce::File> stems;    // every audio stem, in name order
    std::vector<juce::File> drumStems; // the stems "drums" and "drums_1" to "drums_4" among them

};

/** The folder as a song folder: nothing when it has neither a chart nor song.ini with a
    stem. Only regular files are read, song.ini up to maxSongIniBytes. */
std::optional<SongFolder> readSongFolder (const juce::File& folder);

/** True for the names of the audio stems a song folder may hold ("song.ogg", "drums_2.opus"). */
bool isStemName (const juce::String& fileName);
bool isDrumStemName (const juce::String& fileName);

/** song.ini's bytes as text, or nothing when it is no regular file within maxSongIniBytes. */
std::optional<SongIni> readSongIniFile (const juce::File& file);

/** The song.ini, notes.mid or notes.chart that stands for a song folder in the library and
    the player (in that order of preference); none when the folder is no song folder. */
juce::File entryFile (const SongFolder& folder);

/** True for a file that stands for a song folder: song.ini, notes.mid or notes.chart. */
bool isEntryName (const juce::String& fileName);

/** "Sin batería": the drum stems of every song folder played from now on are left out of
    the mix. Read by the stem mix on the read-ahead thread. */
void setDrumStemsMuted (bool muted) noexcept;
bool areDrumStemsMuted() noexcept;
} // namespace songfolder
