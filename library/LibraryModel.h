#pragma once

#include "library/LibraryIndexer.h"
#include "library/LibraryTrack.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

/** The music library: songs, playlists, the current and selected song, the library
    file "music-library.xml", and importing songs through a background indexing job.

    Threads: every member function runs on the message thread. The indexing job works
    on its own copies on the pool's single thread and hands its result back as one
    posted message; it never touches the library's members.

    The library reaches the backing-track player only through the hooks given to the
    constructor; the panel that shows the library listens through the on... callbacks. */
class LibraryModel
{
public:
    /** Opens a file in the player without starting it; true when it opened as audio. */
    using LoadSong = std::function<bool (const juce::File&)>;
    /** Play position of the loaded song in seconds of song time. */
    using GetPlayPosition = std::function<double()>;
    /** Length of the loaded song in seconds; 0 or less when none is loaded. */
    using GetSongLength = std::function<double()>;
    /** Moves the play position; the player clamps it to the song. */
    using SeekTo = std::function<void (double)>;

    /** All four hooks must be callable. libraryFile defaults to "music-library.xml" in
        the data folder. Nothing is read here: call loadLibrary once the listeners are set. */
    LibraryModel (LoadSong loadSong, GetPlayPosition getPlayPosition, GetSongLength getSongLength, SeekTo seekTo,
                  const juce::File& libraryFile = {});

    /** Waits for a running indexing job (its result is discarded), then saves, so the
        last play position is kept. A model that neither read nor wrote the file leaves
        it alone: saving an empty library over a file never read would erase it. */
    ~LibraryModel();

    //==============================================================================
    // Library state

    /** All songs in insertion order (the order of the full view and of the file). */
    const std::vector<LibraryTrack>& getTracks() const noexcept { return tracks; }

    /** Playlist names in creation order, unique by exact text. Membership lives on the songs. */
    juce::StringArray playlists;

    /** Path of the song loaded in the player; empty or the path of one of the songs. */
    const juce::String& getCurrentPath() const noexcept { return currentPath; }

    /** Path of the song selected in the list; empty when none. */
    juce::String selectedPath;

    /** Counts every change of the song list itself (songs added or removed); the
        searchable texts of the songs never change otherwise. */
    juce::uint32 getTracksVersion() const noexcept { return tracksVersion; }

    /** Index of the song whose path equals this text exactly, or -1. Constant time. */
    int indexOfTrack (const juce::String& path) const;

    /** Makes the file the current song: adds it when missing (title = file name,
        length from the player), stamps its history time, and saves when saveNow is
        set. The caller has already loaded it into the player. */
    void setCurrentTrack (const juce::File& file, bool saveNow);

    /** Appends a song unless its path is already there; returns its index, or -1 when
        it was a duplicate. */
    int appendTrack (LibraryTrack track);

    /** Removes a song (the file is untouched); clears the current and selected paths
        when they named it. */
    void removeTrack (int index);

    /** Changes to a song that keep its path. Out-of-range indices are ignored. */
    void setFavorite (int index, bool favorite);
    void addMember (int index, const juce::String& playlist);
    void removeMember (int index, const juce::String& playlist);

    //==============================================================================
    // The library file

    /** Reads the library file once at start-up; a missing or malformed file leaves the
        library empty (a malformed one is first moved aside as "music-library.xml.bak", with a
        notice for the window). Reloads
        the remembered current song through the player and seeks to its position. */
    void loadLibrary();

    /** Writes the whole library file, replacing it in one step. Failures are ignored. */
    void saveLibrary();

    const juce::File& getLibraryFile() const noexcept { return libraryFile; }

    //==============================================================================
    // Import

    /** The one entry point for imports. While a job runs the items are refused with the
        status "Indexacion en curso"; otherwise a job is started on the indexing thread. */
    void startIndexing (const juce::Array<juce::File>& items);

    /** Dropped paths: keeps the absolute ones (folders too) and indexes them. */
    void addDroppedFiles (const juce::StringArray& paths);

    /** Merges an indexing result: appends the songs not yet present, reports the count,
        refreshes and saves. Existing songs are never changed. */
    void mergeIndexedTracks (std::vector<LibraryTrack> found);

    /** True from the start of an indexing job until its result was merged. */
    bool isIndexing() const noexcept { return indexing; }

    /** Files read and song files found by the running job (both 0 before it has
        expanded its folders); safe to read while the job runs. */
    std::pair<int, int> getIndexingProgress() const noexcept
    {
        return {indexingProgress.read.load(), indexingProgress.found.load()};
    }

    /** The last message for the panel's status line. */
    const juce::String& getStatus() const noexcept { return status; }

    //==============================================================================
    // Listeners (optional; set them before loadLibrary)

    /** A new status line text. */
    std::function<void (const juce::String&)> onStatusChanged;
    /** Indexing started (true) or finished (false): the import buttons follow it. */
    std::function<void (bool)> onIndexingChanged;
    /** The song list changed; the path is the row to select, empty for none in particular. */
    std::function<void (const juce::String&)> onListChanged;
    /** A song was made current (the waveform follows it). */
    std::function<void (const juce::File&)> onCurrentTrackChanged;

private:
    class IndexingJob;
    class MergeMessage;

    // Hash and compare the stored UTF-8 bytes directly: equal texts have equal bytes,
    // and this is several times cheaper than the character-wise String functions.
    struct PathHash
    {
        size_t operator() (const juce::String& s) const noexcept;
    };
    struct PathEqual
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept;
    };

    void setStatus (const juce::String& text);
    void rebuildPathIndex();

    LoadSong loadSongInPlayer;
    GetPlayPosition playerPosition;
    GetSongLength playerSongLength;
    SeekTo seekPlayer;
    juce::File libraryFile;

    std::vector<LibraryTrack> tracks;
    // path -> position in tracks, kept in step with every change of tracks, so that
    // lookups and merges stay linear in the number of songs.
    std::unordered_map<juce::String, int, PathHash, PathEqual> pathIndex;
    juce::String currentPath;
    juce::uint32 tracksVersion = 0;

    bool fileTouched = false; // loadLibrary or saveLibrary has run
    bool indexing = false;
    juce::String status;

    // Counted up by the running job; outlives it (the pool below goes first).
    libraryindex::Progress indexingProgress;

    // Drained by the destructor before any other member goes.
    juce::ThreadPool indexingPool{1};

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryModel)
};
