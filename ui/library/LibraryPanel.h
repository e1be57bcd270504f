#pragma once

#include "library/LibraryModel.h"
#include "library/SongFilter.h"
#include "ui/library/SongWaveform.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** The song browser at the side of the play page: the library's songs as cards,
    filtered by a search text and a view (all songs, favourites, history or one
    playlist), favourites and playlists, stepping through songs, imports by chooser or
    drop, and the current song's waveform with the loop and the playhead.

    The library's data and file live in the LibraryModel it owns. The panel reaches the
    backing-track player only through the six hooks given to its constructor.

    Threads: message thread only. The waveform is read by the thumbnail cache's own
    thread and indexing runs on the model's pool thread; both hand their results over
    through the framework's locked thumbnail and one posted message. */
class LibraryPanel : public juce::Component,
                     public juce::ListBoxModel,
                     public juce::Timer,
                     public juce::FileDragAndDropTarget,
                     private juce::ChangeListener
{
public:
    using LoadSong = LibraryModel::LoadSong;
    using GetPlayPosition = LibraryModel::GetPlayPosition;
    using GetSongLength = LibraryModel::GetSongLength;
    using SeekTo = LibraryModel::SeekTo;
    /** Starts or pauses playback (the space key). */
    using TogglePlay = std::function<void()>;
    /** The loop A/B in seconds while the loop is on, else (0, 0); only shades the waveform. */
    using GetLoopRange = std::function<std::pair<double, double>()>;

    /** Builds the children, reads the library file (reloading the remembered song
        through the player) and fills the views and the list; the waveform repaints as the
        thumbnail fills and on the play page's refresh when the playhead moves. libraryFile defaults to "music-library.xml" in the data folder. */
    LibraryPanel (LoadSong loadSong, GetPlayPosition getPlayPosition, GetSongLength getSongLength, SeekTo seekTo,
                  TogglePlay togglePlay, GetLoopRange getLoopRange, const juce::File& libraryFile = {});

    /** Stops the timer and the chooser, waits for a running import and saves the library. */
    ~LibraryPanel() override;

    //==============================================================================
    /** Rebuilds the visible rows from the view and the search text and selects the row
        of this path (else of the selected song, else of the current one). */
    void refresh (const juce::String& pathToSelect);

    /** "Favorito" / "Quitar fav." for the selected song; the step buttons need a row. */
    void updateFavoriteButton();

    /** Flips the selected song's favourite mark and saves. */
    void toggleFavorite();

    /** Loads the song of a visible row into the player and makes it current; a row
        that is already loaded is left alone. */
    void chooseRow (int row);

    /** Chooses the next (+1) or previous (-1) visible song, wrapping at both ends. */
    void stepCurrent (int step);

    /** Refills the view selector with the fixed views and the playlists, keeping the
        chosen view when it still exists (else "Biblioteca"), without notification. */
    void rebuildViewSelector();

    /** The song and playlist the options menu acts on, taken when it opens. */
    struct OptionsSnapshot
    {
        juce::String song;
        juce::String playlist;
        juce::StringArray playlists;
    };

    /** Shows the "Opciones" menu at its button; its result is handled asynchronously. */
    void showOptionsMenu();
    OptionsSnapshot takeOptionsSnapshot() const;
    juce::PopupMenu buildOptionsMenu (const OptionsSnapshot& snapshot) const;
    /** Acts on a chosen menu item (0 = dismissed) with the state seen when it opened. */
    void handleOptionsMenuResult (int result, const OptionsSnapshot& snapshot);

    /** Playlist name entry: mode 1 creates, 2 renames the playlist named by text. */
    void beginNameEntry (int mode, const juce::String& text);
    void cancelNameEntry();
    void commitNameEntry();
    int getPendingMode() const noexcept { return pendingMode; }

    /** Makes an opened file the current song (the play page calls this after opening a
        song itself). The file must already be loaded into the player. */
    void setCurrentTrack (const juce::File& file, bool saveNow) { library.setCurrentTrack (file, saveNow); }

    /** "+ Archivos" (false) and "Carpeta" (true). */
    void openImportChooser (bool folders);
    void startIndexing (const juce::Array<juce::File>& items) { library.startIndexing (items); }

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::String getTooltipForRow (int row) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Runs only while an import runs: the progress bar. */
    void timerCallback() override;
    /** The play page's refresh: repaints the waveform when the playhead moved to another
        part of a pixel, or the song or the loop changed; otherwise draws nothing. */
    void refreshWaveform();
    /** The thumbnail read more of the song. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Access for the play page and for tests.
    LibraryModel& getLibrary() noexcept { return library; }
    const std::vector<int>& getVisibleRows() const noexcept { return visibleRows; }
    juce::Rectangle<int> getWaveArea() const noexcept { return waveArea; }
    /** Where the import progress bar is drawn while a job runs. */
    juce::Rectangle<int> getProgressArea() const;
    juce::AudioThumbnail& getThumbnail() noexcept { return thumbnail; }

    juce::ListBox& getSongList() noexcept { return songList; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getCountLabel() noexcept { return countLabel; }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::ComboBox& getViewSelector() noexcept { return viewSelector; }
    juce::TextButton& getAddFilesButton() noexcept { return addFilesButton; }
    juce::TextButton& getAddFolderButton() noexcept { return addFolderButton; }
    juce::TextButton& getFavoriteButton() noexcept { return favoriteButton; }
    juce::TextButton& getOptionsButton() noexcept { return optionsButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getEmptyLabel() noexcept { return emptyLabel; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextButton& getNameOkButton() noexcept { return nameOkButton; }
    juce::TextButton& getNameCancelButton() noexcept { return nameCancelButton; }

private:
    const LibraryTrack* trackOfRow (int row) const;
    void setupChildren();
    void indexingChanged (bool running);
    void pointWaveformAt (const juce::File& file);

    LoadSong loadSongInPlayer;
    GetPlayPosition playerPosition;
    GetSongLength playerSongLength;
    SeekTo seekPlayer;
    TogglePlay togglePlayer;
    GetLoopRange playerLoopRange;

    juce::ListBox songList{"Canciones"};
    juce::Label titleLabel, countLabel;
    juce::TextEditor searchBox;
    juce::ComboBox viewSelector;
    juce::TextButton addFilesButton{"+ Archivos"}, addFolderButton{"Carpeta"}, favoriteButton{"Favorito"},
        optionsButton{"Opciones"}, previousButton{"Anterior"}, nextButton{"Siguiente"};
    juce::Label statusLabel, emptyLabel;
    juce::TextEditor nameEditor;
    juce::TextButton nameOkButton{"OK"}, nameCancelButton{"X"};

    std::vector<int> visibleRows;
    songfilter::SongFilter filter;
    int pendingMode = 0;
    juce::String pendingName;

    std::unique_ptr<juce::FileChooser> importChooser;

    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache{16};
    juce::AudioThumbnail thumbnail{512, formatManager, thumbnailCache};
    juce::Rectangle<int> waveArea;
    struct ShownWave
    {
        double length = -1.0;
        int playheadQuarterPixel = -1;
        std::pair<double, double> loop { -1.0, -1.0 };
        int width = -1;
        bool operator!= (const ShownWave& o) const noexcept
        {
            return length != o.length || playheadQuarterPixel != o.playheadQuarterPixel || loop != o.loop || width != o.width;
        }
    };
    ShownWave shownWave;
    songwaveform::Peaks peaks;

    // Opening a long song can take a while (an MP3 is scanned for its exact length), so
    // the waveform's reader is opened here and handed to the thumbnail when it is ready;
    // a newer song's request wins. Drained by the destructor.
    juce::ThreadPool waveformOpener{1};
    juce::uint32 waveformRequest = 0;

    // Last, so it goes first: it waits for a running import and saves while the
    // hooks and the children are still there.
    LibraryModel library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPanel)
};
