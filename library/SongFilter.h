#pragma once

#include "library/LibraryTrack.h"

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

/** Keeps the buffers of the last search, so filtering as the user types allocates
    nothing once they have grown. */
class SongFilter
{
public:
    /** Fills rows with the indices of the songs the view shows and the search finds, in
        library order; the history view is newest first. The search text is trimmed, its
        letter case ignored, and it is looked for in title + " " + artist + " " + album
        only (never in the path). */
    void filter (const std::vector<LibraryTrack>& tracks, int viewId, const juce::String& playlist,
                 const juce::String& searchText, std::vector<int>& rows);

private:
    bool matches (const LibraryTrack& track);

    std::vector<juce::juce_wchar> needle, haystack;
};

/** The row to choose when stepping: wraps at both ends; the first row when the current
    song is not listed (currentRow -1). -1 when there are no rows. */
int stepTarget (int numRows, int currentRow, int step);

/** Whole minutes, ":", seconds with two digits ("3:07", "61:00"); negative reads as 0. */
juce::String formatDuration (double seconds);

/** The artist, else the album, else the file's extension in capitals. */
juce::String subtitleFor (const LibraryTrack& track);
} // namespace songfilter
