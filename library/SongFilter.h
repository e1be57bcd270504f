#pragma once

#include "library/LibraryTrack.h"

#include <string>
#include <vector>

/** Which songs the library panel lists, and the small texts of its rows. Plain
    functions and one reusable filter, so they are tested and measured without a window. */
namespace songfilter
{
/** The view selector's ids: the three fixed views, then one per playlist from 10 on. */
enum ViewId
{
    noView = 0, // the selector is still empty: every song
    allSongs = 1,
    favorites = 2,
    history = 3,
    firstPlaylist = 10
};

/** The playlist a view id names; empty for the fixed views and for ids past the list. */
juce::String playlistForView (int viewId, const juce::StringArray& playlists);

/** Filters the song list. It keeps the searchable text of every song folded to lower
    case in one block, so a search as the user types is one pass over contiguous
    memory; the block is rebuilt when the list's version changes. */
class SongFilter
{
public:
    /** Fills rows with the indices of the songs the view shows and the search finds, in
        library order; the history view is newest first. The search text is trimmed, its
        letter case ignored, and it is looked for in title + " " + artist + " " + album
        only (never in the path). tracksVersion must change whenever songs are added or
        removed (the texts of a song never change). */
    void filter (const std::vector<LibraryTrack>& tracks, juce::uint32 tracksVersion, int viewId,
                 const juce::String& playlist, const juce::String& searchText, std::vector<int>& rows);

private:
    void rebuildIndex (const std::vector<LibraryTrack>& tracks);

    bool indexed = false;
    juce::uint32 indexedVersion = 0;
    size_t indexedSize = 0;
    std::string folded;         // every song's folded text, each followed by a 0 byte
    std::vector<size_t> starts; // where each song's text begins, plus the end
    std::string needle;
    std::vector<char> found;
};

/** The text folded for searching: lower case, as UTF-8 bytes. */
std::string foldForSearch (const juce::String& text);

/** The row to choose when stepping: wraps at both ends; the first row when the current
    song is not listed (currentRow -1). -1 when there are no rows. */
int stepTarget (int numRows, int currentRow, int step);

/** Whole minutes, ":", seconds with two digits ("3:07", "61:00"); negative reads as 0. */
juce::String formatDuration (double seconds);

/** The artist, else the album, else the file's extension in capitals. */
juce::String subtitleFor (const LibraryTrack& track);
} // namespace songfilter
