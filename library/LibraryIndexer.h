#pragma once

#include "library/LibraryTrack.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <vector>

/** Turning imported files and folders into library songs. Everything here is
    self-contained (its own format manager, no library state), so it runs on the
    indexing thread. */
namespace libraryindex
{
/** Title, artist and album as the file's tags give them; empty where missing. */
struct SongTags
{
    juce::String title;
    juce::String artist;
    juce::String album;
};

/** Reads the tags of an MP3, WAV, FLAC or Ogg Vorbis file (ID3v2/ID3v1, RIFF INFO,
    Vorbis comments). Unreadable or untagged files give empty fields. */
SongTags readSongTags (const juce::File& file);

/** True for the extensions mp3, wav, flac and ogg in any letter case. */
bool hasSongExtension (const juce::File& file);

/** The items in order, each folder replaced by every file below it (recursively,
    hidden files included, following links that do not lead back up the tree). Nothing
    once shouldStop, asked before each entry, says yes. */
juce::Array<juce::File> expandItems (const juce::Array<juce::File>& items, const std::function<bool()>& shouldStop = {});

/** Builds one song from an open reader: the title from the tags, else the reader's
    "title", else the file name without extension (also when the title is only white
    space); artist and album from the tags, else the reader's; the length in seconds. */
LibraryTrack makeTrack (const juce::File& file, const juce::AudioFormatReader& reader, const SongTags& tags);

/** How far a running job has come, for a progress bar on the message thread: the
    number of song files found once the folders are expanded, and how many of them
    have been read (opened or skipped). */
struct Progress
{
    std::atomic<int> found{0};
    std::atomic<int> read{0};
};

/** The indexing job's body: expands the items and returns one song per file with a
    song extension that opens as audio with a positive rate and length, in the order
    found. Files that fail are skipped silently. progress, when given, is counted up
    as the job goes. shouldStop, when given, is asked before each file and folder
    entry; once it says yes the job ends with nothing (a partial scan is not merged). */
std::vector<LibraryTrack> indexFiles (const juce::Array<juce::File>& items, Progress* progress = nullptr,
                                      const std::function<bool()>& shouldStop = {});
} // namespace libraryindex
