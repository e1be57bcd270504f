#include "ui/library/LibraryPanel.h"

#include "core/RegularFileRead.h"
#include "engine/SongFormats.h"
#include "theme/Theme.h"
#include "ui/ControlCallbacks.h"
#include "ui/library/SongRow.h"
#include "ui/library/SongWaveform.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 dimText = 0xFFBCBCC2;
constexpr juce::uint32 progressTrack = 0xFF2B2B2E;
constexpr juce::uint32 progressFill = 0xFF20B9D4;

// Menu item ids of "Opciones".
enum OptionsItem
{
    createPlaylist = 1,
    renamePlaylist = 2,
    deletePlaylist = 3,
    removeFromPlaylist = 4,
    removeFromLibrary = 5,
    firstAddToPlaylist = 100
};

// Takes a strip of at most n px off r (never more than is left).
juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int n) { return r.removeFromTop (std::min (n, r.getHeight())); }
juce::Rectangle<int> takeBottom (juce::Rectangle<int>& r, int n)
{
    return r.removeFromBottom (std::min (n, r.getHeight()));
}

// Left half of a row for the first of two buttons, a 5 px gap, the rest for the second.
void placePair (juce::Rectangle<int> row, juce::Component& left, juce::Component& right)
{
    left.setBounds (row.removeFromLeft (std::max ((row.getWidth() - 5) / 2, 0)));
    row.removeFromLeft (std::min (5, row.getWidth()));
    right.setBounds (row);
}
} // namespace

//==============================================================================
LibraryPanel::LibraryPanel (LoadSong loadSongToUse, GetPlayPosition getPlayPositionToUse,
                            GetSongLength getSongLengthToUse, SeekTo seekToToUse, TogglePlay togglePlayToUse,
                            GetLoopRange getLoopRangeToUse, const juce::File& libraryFile)
    : loadSongInPlayer (loadSongToUse), playerPosition (getPlayPositionToUse), playerSongLength (getSongLengthToUse),
      seekPlayer (seekToToUse), togglePlayer (std::move (togglePlayToUse)), playerLoopRange (std::move (getLoopRangeToUse)),
      library (std::move (loadSongToUse), std::move (getPlayPositionToUse), std::move (getSongLengthToUse),
               std::move (seekToToUse), libraryFile)
{
    // The play page always supplies every hook; calling an empty one would be a bug.
    jassert (loadSongInPlayer && playerPosition && playerSongLength && seekPlayer && togglePlayer && playerLoopRange);

    songs::registerSongFormats (formatManager);
    setupChildren();
    setWantsKeyboardFocus (true);

    library.onStatusChanged = [this] (const juce::String& text)
    { statusLabel.setText (text, juce::dontSendNotification); };
    library.onIndexingChanged = [this] (bool running) { indexingChanged (running); };
    library.onListChanged = [this] (const juce::String& path)
    {
        refresh (path);
        repaint (waveArea);
    };
    library.onCurrentTrackChanged = [this] (const juce::File& file) { pointWaveformAt (file); };

    library.loadLibrary();
    rebuildViewSelector();
    refresh ({});
    thumbnail.addChangeListener (this);
}

LibraryPanel::~LibraryPanel()
{
    controlcallbacks::disconnect (*this); // the search box or a name being typed must not act now
    stopTimer();
    thumbnail.removeChangeListener (this);
    importChooser.reset();
    songList.setModel (nullptr);
    // The model (destroyed next) waits for a running import, then saves; its
    // listeners must no longer reach the panel.
    library.onStatusChanged = nullptr;
    library.onIndexingChanged = nullptr;
    library.onListChanged = nullptr;
    library.onCurrentTrackChanged = nullptr;
    waveformOpener.removeAllJobs (true, -1);
}

void LibraryPanel::setupChildren()
{
    songList.setModel (this);
    songList.setRowHeight (68);
    songList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    songList.setOutlineThickness (0);

    titleLabel.setText ("Canciones", juce::dontSendNotification);
    titleLabel.setFont (studio::textFont (20.0f, "Semibold"));

    countLabel.setFont (studio::monoFont (14.0f));
    countLabel.setColour (juce::Label::textColourId, juce::Colour (dimText));
    countLabel.setJustificationType (juce::Justification::centredRight);

    searchBox.setComponentID ("library-search");
    searchBox.setIndents (25, 5);
    searchBox.setFont (studio::textFont (17.0f));
    searchBox.setTextToShowWhenEmpty ("Buscar canciones", juce::Colour (dimText));

    addFilesButton.setTooltip ("Importar MP3, WAV, FLAC u OGG");
    addFolderButton.setComponentID ("ui-icon-folder");
    addFolderButton.setTooltip ("Importar una carpeta completa");
    favoriteButton.setComponentID ("ui-icon-star");
    optionsButton.setComponentID ("ui-icon-options");
    optionsButton.setTooltip ("Administrar playlists y biblioteca");
    previousButton.setComponentID ("ui-icon-prev");
    nextButton.setComponentID ("ui-icon-next");

    statusLabel.setFont (studio::textFont (16.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (dimText));

    emptyLabel.setFont (studio::textFont (15.0f));
    emptyLabel.setColour (juce::Label::textColourId, juce::Colour (dimText));
    emptyLabel.setJustificationType (juce::Justification::centred);
    emptyLabel.setInterceptsMouseClicks (false, false);

    for (auto* c : std::initializer_list<juce::Component*>{
             &songList, &titleLabel, &countLabel, &searchBox, &viewSelector, &addFilesButton, &addFolderButton,
             &favoriteButton, &optionsButton, &previousButton, &nextButton, &statusLabel, &emptyLabel})
        addAndMakeVisible (c);

    addChildComponent (nameEditor);
    addChildComponent (nameOkButton);
    addChildComponent (nameCancelButton);

    searchBox.onTextChange = [this] { refresh ({}); };
    viewSelector.onChange = [this]
    {
        cancelNameEntry();
        refresh ({});
    };
    addFilesButton.onClick = [this] { openImportChooser (false); };
    addFolderButton.onClick = [this] { openImportChooser (true); };
    favoriteButton.onClick = [this] { toggleFavorite(); };
    optionsButton.onClick = [this] { showOptionsMenu(); };
    previousButton.onClick = [this] { stepCurrent (-1); };
    nextButton.onClick = [this] { stepCurrent (+1); };
    nameOkButton.onClick = [this] { commitNameEntry(); };
    nameEditor.onReturnKey = [this] { commitNameEntry(); };
    nameCancelButton.onClick = [this] { cancelNameEntry(); };
    nameEditor.onEscapeKey = [this] { cancelNameEntry(); };
}

//==============================================================================
const LibraryTrack* LibraryPanel::trackOfRow (int row) const
{
    if (!juce::isPositiveAndBelow (row, (int)visibleRows.size()))
        return nullptr;

    const auto index = visibleRows[(size_t)row];
    const auto& tracks = library.getTracks();
    return juce::isPositiveAndBelow (index, (int)tracks.size()) ? &tracks[(size_t)index] : nullptr;
}

void LibraryPanel::refresh (const juce::String& pathToSelect)
{
    auto path = pathToSelect;

    if (path.isEmpty())
        path = library.selectedPath.isNotEmpty() ? library.selectedPath : library.getCurrentPath();

    songList.deselectAllRows();
    visibleRows.clear();

    const auto view = viewSelector.getSelectedId();
    const auto& tracks = library.getTracks();
    filter.filter (tracks, library.getTracksVersion(), view, songfilter::playlistForView (view, library.playlists),
                   searchBox.getText(), visibleRows);

    songList.updateContent();
    library.selectedPath.clear();

    for (size_t row = 0; row < visibleRows.size(); ++row)
    {
        if (tracks[(size_t)visibleRows[row]].path == path)
        {
            songList.selectRow ((int)row, false, true);
            library.selectedPath = path;
            break;
        }
    }

    countLabel.setText (juce::String ((int)visibleRows.size()) + " / " + juce::String ((int)tracks.size()),
                        juce::dontSendNotification);
    emptyLabel.setText (tracks.empty() ? "Importa o arrastra canciones" : "No hay resultados",
                        juce::dontSendNotification);
    emptyLabel.setVisible (visibleRows.empty());

    songList.repaint();
    updateFavoriteButton();
}

void LibraryPanel::updateFavoriteButton()
{
    const auto s = library.indexOfTrack (library.selectedPath);
    favoriteButton.setEnabled (s >= 0);
    favoriteButton.setButtonText (s >= 0 && library.getTracks()[(size_t)s].favorite ? "Quitar fav." : "Favorito");
    previousButton.setEnabled (!visibleRows.empty());
    nextButton.setEnabled (!visibleRows.empty());
}

void LibraryPanel::toggleFavorite()
{
    const auto s = library.indexOfTrack (library.selectedPath);

    if (s < 0)
        return;

    library.setFavorite (s, !library.getTracks()[(size_t)s].favorite);
    refresh (library.selectedPath);
    library.saveLibrary();
}

void LibraryPanel::chooseRow (int row)
{
    const auto* track = trackOfRow (row);

    if (track == nullptr)
        return;

    const auto path = track->path;

    if (path == library.getCurrentPath() && playerSongLength() > 0.0)
        return;

    const juce::File file (path);

    if (loadSongInPlayer (file))
    {
        library.setCurrentTrack (file, true);
        statusLabel.setText ("Lista para reproducir", juce::dontSendNotification);
    }
    else
    {
        statusLabel.setText ("Archivo no disponible", juce::dontSendNotification);
    }
}

void LibraryPanel::stepCurrent (int step)
{
    const auto n = (int)visibleRows.size();

    if (n == 0)
        return;

    int current = -1;

    for (int row = 0; row < n; ++row)
        if (trackOfRow (row)->path == library.getCurrentPath())
        {
            current = row;
            break;
        }

    chooseRow (songfilter::stepTarget (n, current, step));
}

void LibraryPanel::rebuildViewSelector()
{
    const auto remembered = viewSelector.getSelectedId();
    viewSelector.clear (juce::dontSendNotification);
    viewSelector.addItem ("Biblioteca", songfilter::allSongs);
    viewSelector.addItem ("Favoritos", songfilter::favorites);
    viewSelector.addItem ("Historial", songfilter::history);

    for (int k = 0; k < library.playlists.size(); ++k)
        viewSelector.addItem (library.playlists[k], songfilter::firstPlaylist + k);

    const auto keep = (remembered >= songfilter::allSongs && remembered <= songfilter::history)
                      || (remembered >= songfilter::firstPlaylist
                          && remembered - songfilter::firstPlaylist < library.playlists.size());
    viewSelector.setSelectedId (keep ? remembered : songfilter::allSongs, juce::dontSendNotification);
}

//==============================================================================
LibraryPanel::OptionsSnapshot LibraryPanel::takeOptionsSnapshot() const
{
    const auto view = viewSelector.getSelectedId();
    return {library.selectedPath, songfilter::playlistForView (view, library.playlists), library.playlists};
}

juce::PopupMenu LibraryPanel::buildOptionsMenu (const OptionsSnapshot& snapshot) const
{
    const auto index = library.indexOfTrack (snapshot.song);
    const auto hasSong = index >= 0;
    const auto hasPlaylist = snapshot.playlist.isNotEmpty();

    juce::PopupMenu menu;
    menu.addItem (createPlaylist, "Crear playlist...");
    menu.addItem (renamePlaylist, "Renombrar playlist...", hasPlaylist);
    menu.addItem (deletePlaylist, "Eliminar playlist", hasPlaylist);
    menu.addSeparator();

    juce::PopupMenu addTo;

    for (int k = 0; k < snapshot.playlists.size(); ++k)
    {
        const auto member = hasSong && library.getTracks()[(size_t)index].members.contains (snapshot.playlists[k]);
        addTo.addItem (firstAddToPlaylist + k, snapshot.playlists[k], hasSong && !member, member);
    }

    menu.addSubMenu ("Agregar cancion a playlist", addTo, hasSong && !snapshot.playlists.isEmpty());
    menu.addItem (removeFromPlaylist, "Quitar cancion de esta lista", hasSong && hasPlaylist);
    menu.addItem (removeFromLibrary, "Quitar de biblioteca (no elimina archivo)", hasSong);
    return menu;
}

void LibraryPanel::showOptionsMenu()
{
    auto snapshot = takeOptionsSnapshot();
    juce::Component::SafePointer<LibraryPanel> safe (this);

    buildOptionsMenu (snapshot).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                                               [safe, snapshot] (int result)
                                               {
                                                   if (safe != nullptr && result != 0)
                                                       safe->handleOptionsMenuResult (result, snapshot);
                                               });
}

void LibraryPanel::handleOptionsMenuResult (int result, const OptionsSnapshot& snapshot)
{
    const auto& s = snapshot.song;
    const auto& p = snapshot.playlist;
    const auto idx = library.indexOfTrack (s);
    auto changed = false;

    switch (result)
    {
        case createPlaylist:
            beginNameEntry (1, {});
            return;

        case renamePlaylist:
            if (library.playlists.contains (p))
                beginNameEntry (2, p);
            return;

        case deletePlaylist:
            if (library.playlists.contains (p))
            {
                library.playlists.removeString (p);

                for (int i = 0; i < (int)library.getTracks().size(); ++i)
                    library.removeMember (i, p);

                rebuildViewSelector();
                viewSelector.setSelectedId (songfilter::allSongs, juce::dontSendNotification);
                changed = true;
            }
            break;

        case removeFromPlaylist:
            if (idx >= 0 && p.isNotEmpty())
            {
                library.removeMember (idx, p);
                changed = true;
            }
            break;

        case removeFromLibrary:
            if (idx >= 0)
            {
                // Only the entry goes: the file stays, and the player keeps what it loaded.
                library.removeTrack (idx);
                library.selectedPath.clear();
                changed = true;
            }
            break;

        default:
        {
            const auto k = result - firstAddToPlaylist;

            if (k >= 0 && k < snapshot.playlists.size() && idx >= 0
                && library.playlists.contains (snapshot.playlists[k]))
            {
                library.addMember (idx, snapshot.playlists[k]);
                changed = true;
            }
            break;
        }
    }

    if (changed)
    {
        refresh (s);
        library.saveLibrary();
    }
}

//==============================================================================
void LibraryPanel::beginNameEntry (int mode, const juce::String& text)
{
    pendingMode = mode;
    pendingName = text;

    for (auto* c : std::initializer_list<juce::Component*>{&nameEditor, &nameOkButton, &nameCancelButton})
        c->setVisible (mode != 0);

    if (mode != 0)
    {
        nameEditor.setText (text, false);
        nameEditor.setTextToShowWhenEmpty ("Nombre de lista", juce::Colour (dimText));
        resized();
        nameEditor.grabKeyboardFocus();
        nameEditor.selectAll();
    }
}

void LibraryPanel::cancelNameEntry()
{
    pendingMode = 0;
    pendingName.clear();

    for (auto* c : std::initializer_list<juce::Component*>{&nameEditor, &nameOkButton, &nameCancelButton})
        c->setVisible (false);

    resized();
}

void LibraryPanel::commitNameEntry()
{
    const auto name = nameEditor.getText().trim();

    if (name.isEmpty() || library.playlists.contains (name))
    {
        statusLabel.setText ("Usa un nombre nuevo", juce::dontSendNotification);
        return;
    }

    if (pendingMode == 1)
    {
        library.playlists.add (name);
        rebuildViewSelector();
        viewSelector.setSelectedId (songfilter::firstPlaylist + library.playlists.size() - 1,
                                    juce::dontSendNotification);
    }
    else if (pendingMode == 2 && library.playlists.contains (pendingName))
    {
        const auto k = library.playlists.indexOf (pendingName);
        library.playlists.set (k, name);

        // A renamed membership moves to the end of each song's list.
        for (int i = 0; i < (int)library.getTracks().size(); ++i)
        {
            if (library.getTracks()[(size_t)i].members.contains (pendingName))
            {
                library.removeMember (i, pendingName);
                library.addMember (i, name);
            }
        }

        rebuildViewSelector();
        viewSelector.setSelectedId (songfilter::firstPlaylist + k, juce::dontSendNotification);
    }
    else
    {
        cancelNameEntry(); // the playlist vanished meanwhile: nothing to rename
        return;
    }

    cancelNameEntry();
    refresh ({});
    library.saveLibrary();
}

//==============================================================================
void LibraryPanel::openImportChooser (bool folders)
{
    if (library.isIndexing())
        return;

    importChooser = std::make_unique<juce::FileChooser> ("Agregar musica", juce::File(),
                                                         folders ? "*" : "*.mp3;*.wav;*.flac;*.ogg", true, false,
                                                         nullptr);

    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectMultipleItems
                       | (folders ? juce::FileBrowserComponent::canSelectDirectories
                                  : juce::FileBrowserComponent::canSelectFiles);

    juce::Component::SafePointer<LibraryPanel> safe (this);
    importChooser->launchAsync (flags,
                                [safe] (const juce::FileChooser& chooser)
                                {
                                    if (safe != nullptr && !chooser.getResults().isEmpty())
                                        safe->startIndexing (chooser.getResults());
                                });
}

void LibraryPanel::pointWaveformAt (const juce::File& file)
{
    const auto request = ++waveformRequest;
    thumbnail.clear();
    repaint (waveArea);

    struct OpenedReader
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
    };

    // The safe pointer is only copied off the message thread; it is read on it.
    juce::Component::SafePointer<LibraryPanel> safe (this);
    auto* formats = &formatManager; // only read: its formats were registered in the constructor

    waveformOpener.addJob (
        [safe, file, request, formats]
        {
            auto opened = std::make_shared<OpenedReader>();
            // Never a FIFO: the open would block the job, and the panel's end waits for it.
            if (settings::isRegularFile (file))
                opened->reader.reset (formats->createReaderFor (file));
            // The file's time in the hash: a song changed on disk is read again, not taken from the cache.
            const auto hash = juce::FileInputSource (file, true).hashCode();

            juce::MessageManager::callAsync (
                [safe, opened, request, hash]
                {
                    if (safe != nullptr && request == safe->waveformRequest && opened->reader != nullptr)
                    {
                        safe->thumbnail.setReader (opened->reader.release(), hash);
                        safe->repaint (safe->waveArea);
                    }
                });
        });
}

void LibraryPanel::indexingChanged (bool running)
{
    addFilesButton.setEnabled (!running);
    addFolderButton.setEnabled (!running);
    repaint (getProgressArea());
    if (running)
        startTimerHz (15);
    else
        stopTimer();
}

bool LibraryPanel::isInterestedInFileDrag (const juce::StringArray&) { return true; }

void LibraryPanel::filesDropped (const juce::StringArray& files, int, int) { library.addDroppedFiles (files); }

//==============================================================================
int LibraryPanel::getNumRows() { return (int)visibleRows.size(); }

void LibraryPanel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (const auto* track = trackOfRow (rowNumber))
        songrow::paint (g, *track, width, height, rowIsSelected, track->path == library.getCurrentPath());
}

void LibraryPanel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isPopupMenu() || e.getNumberOfClicks() != 1)
        return;

    chooseRow (row);
}

void LibraryPanel::selectedRowsChanged (int lastRowSelected)
{
    const auto* track = trackOfRow (lastRowSelected);
    library.selectedPath = track != nullptr ? track->path : juce::String();
    updateFavoriteButton();
}

void LibraryPanel::returnKeyPressed (int lastRowSelected) { chooseRow (lastRowSelected); }

juce::String LibraryPanel::getTooltipForRow (int row)
{
    const auto* track = trackOfRow (row);
    return track != nullptr ? track->title + "\n" + juce::File (track->path).getFileName() : juce::String();
}

//==============================================================================
juce::Rectangle<int> LibraryPanel::getProgressArea() const
{
    return statusLabel.getBounds().removeFromBottom (3).reduced (4, 0);
}

void LibraryPanel::paint (juce::Graphics& g)
{
    if (!waveArea.isEmpty())
        songwaveform::paint (g, waveArea, {playerSongLength(), playerPosition(), playerLoopRange()}, thumbnail, peaks);

    // Import progress: files read out of song files found, while a job runs.
    if (library.isIndexing())
    {
        const auto area = getProgressArea().toFloat();
        const auto [read, found] = library.getIndexingProgress();
        g.setColour (juce::Colour (progressTrack));
        g.fillRoundedRectangle (area, 1.5f);

        if (found > 0)
        {
            g.setColour (juce::Colour (progressFill));
            g.fillRoundedRectangle (area.withWidth (area.getWidth() * (float)std::min (read, found) / (float)found),
                                    1.5f);
        }
    }
}

void LibraryPanel::resized()
{
    auto r = getLocalBounds();

    auto header = takeTop (r, 25);
    countLabel.setBounds (header.removeFromRight (std::min (57, header.getWidth())));
    titleLabel.setBounds (header);

    takeTop (r, 5);
    placePair (takeTop (r, 28), addFilesButton, addFolderButton);
    takeTop (r, 5);
    searchBox.setBounds (takeTop (r, 28));
    takeTop (r, 5);
    viewSelector.setBounds (takeTop (r, 28));
    takeTop (r, 5);

    statusLabel.setBounds (takeBottom (r, 22));
    takeBottom (r, 5);
    placePair (takeBottom (r, 28), previousButton, nextButton);
    takeBottom (r, 5);
    placePair (takeBottom (r, 28), favoriteButton, optionsButton);
    takeBottom (r, 5);

    if (pendingMode != 0)
    {
        auto row = takeBottom (r, 28);
        nameCancelButton.setBounds (row.removeFromRight (std::min (25, row.getWidth())));
        row.removeFromRight (std::min (4, row.getWidth()));
        nameOkButton.setBounds (row.removeFromRight (std::min (30, row.getWidth())));
        row.removeFromRight (std::min (4, row.getWidth()));
        nameEditor.setBounds (row);
        takeBottom (r, 5);
    }

    const auto waveHeight = std::min (juce::jlimit (25, 64, r.getHeight() / 4), r.getHeight());
    waveArea = takeBottom (r, waveHeight);
    takeBottom (r, 5);

    songList.setBounds (r);
    emptyLabel.setBounds (r.reduced (6));
    emptyLabel.toFront (false);
}

void LibraryPanel::mouseDown (const juce::MouseEvent& e)
{
    if (const auto seconds = songwaveform::seekTimeAt (waveArea, e.getPosition(), playerSongLength()))
    {
        seekPlayer (*seconds);
        repaint (waveArea);
    }
}

bool LibraryPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::spaceKey && !mods.isShiftDown() && !mods.isCtrlDown()
        && !mods.isAltDown())
    {
        togglePlayer();
        return true;
    }

    if (!mods.isAnyModifierKeyDown() && (key.getKeyCode() == juce::KeyPress::leftKey
                                    || key.getKeyCode() == juce::KeyPress::rightKey))
    {
        const auto step = key.getKeyCode() == juce::KeyPress::leftKey ? -5.0 : 5.0;
        seekPlayer (playerPosition() + step);
        return true;
    }

    return false;
}

void LibraryPanel::timerCallback()
{
    if (library.isIndexing())
        repaint (getProgressArea());
    else
        stopTimer();
}

void LibraryPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (isShowing())
        repaint (waveArea);
}

void LibraryPanel::refreshWaveform()
{
    if (! isShowing() || waveArea.getWidth() <= 2 || waveArea.getHeight() <= 0)
        return;

    ShownWave now;
    now.length = playerSongLength();
    now.loop = playerLoopRange();
    now.width = waveArea.getWidth();
    if (now.length > 0.0)
        now.playheadQuarterPixel = (int) std::floor (juce::jlimit (0.0, 1.0, playerPosition() / now.length)
                                                     * (waveArea.getWidth() - 2) * 4.0);
    if (now != shownWave)
    {
        shownWave = now;
        repaint (waveArea);
    }
}
