/*
 * Checks the song list's search, view choice, playlist lookup, stepping and row texts against a
 * few tracks built in memory. One helper builds a track from UTF-8 literals, the other runs a
 * single query through a new filter, so those cases share no state. Results are row indices into
 * the track vector, compared in order. The last test instead keeps one filter alive while the
 * vector is edited, and raises the version number before the first query after an edit.
 */
#include "library/SongFilter.h"

#include <gtest/gtest.h>

using namespace songfilter;

namespace
{
LibraryTrack song (const char* path, const char* title, const char* artist = "", const char* album = "")
{
    LibraryTrack t;
    // juce::String's plain char constructor expects ASCII, so accented literals such as "Peña"
    // have to be converted as UTF-8 explicitly.
    t.path = juce::String::fromUTF8 (path);
    t.title = juce::String::fromUTF8 (title);
    t.artist = juce::String::fromUTF8 (artist);
    t.album = juce::String::fromUTF8 (album);
    return t;
}

std::vector<int> rowsFor (const std::vector<LibraryTrack>& tracks, int view, const juce::String& playlist,
                          const char* query)
{
    SongFilter filter;
    std::vector<int> rows{42}; // leftovers of an earlier search must go
    // The version can stay at 1 although the tracks differ between calls, because the filter is
    // new each time and has nothing remembered to compare it with.
    filter.filter (tracks, 1, view, playlist, juce::String::fromUTF8 (query), rows);
    return rows;
}
} // namespace

TEST (SongFilter, SearchIsTrimmedIgnoresCaseAndLooksOnlyAtTitleArtistAndAlbum)
{
    const std::vector<LibraryTrack> tracks = {
        song ("/music/Rock/back.wav", "Back in Black", "AC Band", "Highway"),
        song ("/music/Jazz/take.flac", "Take Five", "Quartet", "Time Out"),
        song ("/music/Rock/alone.ogg", "Alone", "", ""),
        song ("/music/Latin/cancion.mp3", "Canción Única", "Peña", ""),
    };

    struct Case
    {
        const char* query;
        std::vector<int> rows;
    };
    // The cross-field cases expect title, artist and album to read as if joined by one space:
    // "Back in Black" and "AC Band" together contain "black ac".
    const Case cases[] = {
        {"", {0, 1, 2, 3}},
        {"   ", {0, 1, 2, 3}},          // only spaces: every song
        {"  five ", {1}},              // trimmed
        {"ac band", {0}},              // lower case finds capitals
        {"QUARTET", {1}},              // and the other way round
        {"black ac", {0}},             // across title and artist
        {"quartet time", {1}},         // across artist and album
        {"rock", {}},                  // folder names in the path are not searched
        {"alone.ogg", {}},             // nor the file name
        {"wav", {}},
        {"CANCIÓN ÚNICA", {3}},        // letters beyond ASCII fold too
        {"peña", {3}},
        {"five  quartet", {}},         // inner spaces are kept
    };

    for (const auto& c : cases)
        EXPECT_EQ (rowsFor (tracks, allSongs, {}, c.query), c.rows) << "query '" << c.query << "'";
}

TEST (SongFilter, ViewsChooseFavouritesHistoryOrOnePlaylistByExactName)
{
    std::vector<LibraryTrack> tracks = {
        song ("/a.wav", "A"), song ("/b.wav", "B"), song ("/c.wav", "C"), song ("/d.wav", "D")};
    tracks[1].favorite = true;
    tracks[3].favorite = true;
    tracks[0].recent = 100;
    tracks[2].recent = 300;
    tracks[3].recent = 200;
    // The two playlist names differ only in case and track 2 is in both, so a lookup that folded
    // case would return rows 0, 2 and 3 for either name.
    tracks[0].members = {"Ensayo"};
    tracks[2].members = {"ensayo", "Ensayo"};
    tracks[3].members = {"ensayo"};

    // With no view chosen, the whole list is searched, just as with all songs.
    EXPECT_EQ (rowsFor (tracks, noView, {}, ""), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ (rowsFor (tracks, favorites, {}, ""), (std::vector<int>{1, 3}));
    EXPECT_EQ (rowsFor (tracks, history, {}, ""), (std::vector<int>{2, 3, 0})); // newest first, never-played left out
    EXPECT_EQ (rowsFor (tracks, firstPlaylist, "Ensayo", ""), (std::vector<int>{0, 2}));
    EXPECT_EQ (rowsFor (tracks, firstPlaylist + 1, "ensayo", ""), (std::vector<int>{2, 3}));
    EXPECT_EQ (rowsFor (tracks, history, {}, "d"), (std::vector<int>{3})); // search within the view

    // View 10 is index 0 of this list and view 11 is index 1. View 12 lies past the two names and
    // view 3 below the playlist range, and both give an empty name.
    const juce::StringArray playlists{"Ensayo", "ensayo"};
    EXPECT_EQ (playlistForView (10, playlists), "Ensayo");
    EXPECT_EQ (playlistForView (11, playlists), "ensayo");
    EXPECT_EQ (playlistForView (12, playlists), "");
    EXPECT_EQ (playlistForView (3, playlists), "");
}

TEST (SongFilter, SteppingWrapsAtBothEndsAndStartsAtTheTopWhenTheSongIsNotListed)
{
    struct Case
    {
        int rows, current, step, target;
    };
    // Row 4 of 5 stepped forward wraps to 0, and row 0 stepped back wraps to 4. A current row of
    // -1 stands for a song that is not listed. An empty list has no row to go to, so its target is
    // -1.
    const Case cases[] = {
        {5, 4, +1, 0}, {5, 0, -1, 4}, {5, 2, +1, 3}, {5, 2, -1, 1}, {1, 0, +1, 0}, {1, 0, -1, 0},
        {5, -1, +1, 0}, {5, -1, -1, 0}, {0, -1, +1, -1},
    };

    for (const auto& c : cases)
        EXPECT_EQ (stepTarget (c.rows, c.current, c.step), c.target)
            << c.rows << " rows, current " << c.current << ", step " << c.step;
}

TEST (SongFilter, RowTexts)
{
    // Fractions are cut off, not rounded, and minutes run past 59 without an hours field: 3660.5
    // seconds is 61:00. Negative and NaN lengths read as zero. The huge value is capped at 1e12
    // seconds, since 16666666666 * 60 + 40 = 1000000000000.
    const std::pair<double, const char*> durations[] = {
        {0.0, "0:00"}, {7.9, "0:07"}, {187.0, "3:07"}, {3660.5, "61:00"}, {-4.0, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"}, {1.0e300, "16666666666:40"}};

    for (const auto& [seconds, text] : durations)
        EXPECT_EQ (formatDuration (seconds), text) << seconds;

    // The subtitle falls back from the artist to the album and then to the file extension in
    // capitals.
    EXPECT_EQ (subtitleFor (song ("/x/a.flac", "A", "Band", "Album")), "Band");
    EXPECT_EQ (subtitleFor (song ("/x/a.flac", "A", "", "Album")), "Album");
    EXPECT_EQ (subtitleFor (song ("/x/a.flac", "A")), "FLAC");
    EXPECT_EQ (subtitleFor (song ("/x/a.Mp3", "A")), "MP3");
}

TEST (SongFilter, AReusedFilterFollowsSongsAddedAndRemoved)
{
    std::vector<LibraryTrack> tracks = {song ("/a.wav", "Fuego"), song ("/b.wav", "Agua")};
    SongFilter filter;
    std::vector<int> rows;
    juce::uint32 version = 1;

    filter.filter (tracks, version, allSongs, {}, "fuego", rows);
    EXPECT_EQ (rows, (std::vector<int>{0}));

    tracks.push_back (song ("/c.wav", "Fuego nuevo"));
    // The edit has to come with a new version, so that the reused filter picks up the added song
    // at row 2.
    filter.filter (tracks, ++version, allSongs, {}, "fuego", rows);
    EXPECT_EQ (rows, (std::vector<int>{0, 2}));

    // Same count, other songs: the version tells.
    tracks.erase (tracks.begin());
    tracks.push_back (song ("/d.wav", "Tierra"));
    // The list is now Agua, Fuego nuevo, Tierra, so the match has moved from row 2 to row 1.
    filter.filter (tracks, ++version, allSongs, {}, "fuego", rows);
    EXPECT_EQ (rows, (std::vector<int>{1}));
    // Only the query changes here; the version stays, as the tracks are the same.
    filter.filter (tracks, version, allSongs, {}, "tierra", rows);
    EXPECT_EQ (rows, (std::vector<int>{2}));

    // A match never runs from one song into the next.
    filter.filter (tracks, version, allSongs, {}, "o  tierra", rows);
    // The two spaces in the query stand for the empty artist and album after "Fuego nuevo". Simply
    // joining all songs into one text would put "o  tierra" across rows 1 and 2.
    EXPECT_TRUE (rows.empty());
}
