/*
 * Tests the song library panel on a fake player, and the drawing of the waveform and the song rows
 * on plain images. The fixture owns a temporary folder, the library file, the player and the
 * panel; tests act through the panel's controls and public handlers, then compare the visible
 * rows, the library model, the saved file and what the player was asked to do. Menu actions take
 * two steps: a snapshot of the selection is taken first, and the chosen item's id is handled
 * against it. Tests that import or read audio wait for background work, and pump messages where
 * its result comes through the queue.
 */
#include "library/FakePlayer.h"
#include "library/SongFixtures.h"
#include "support/MessagePump.h"
#include "support/TestSongs.h"

#include "ui/library/LibraryPanel.h"
#include "ui/library/SongRow.h"
#include "ui/library/SongWaveform.h"

#include <gtest/gtest.h>

namespace
{
using songfixtures::TempFolder;

// The order of the members matters: the panel is made from the file and the player, so it comes
// last, and it is destroyed before them.
class LibraryPanelTest : public ::testing::Test
{
protected:
    TempFolder temp;
    juce::File libraryFile = temp / "music-library.xml";
    FakePlayer player;
    std::unique_ptr<LibraryPanel> panel = makePanel();

    // A size is set at once so that the list, the labels and the waveform have real bounds without
    // a window on screen.
    std::unique_ptr<LibraryPanel> makePanel()
    {
        auto p = player.makePanel (libraryFile);
        p->setSize (240, 560);
        return p;
    }

    // The library belongs to the panel, so this reference is gone as soon as the panel is reset.
    LibraryModel& library() { return panel->getLibrary(); }

    juce::String path (const juce::String& name) const { return (temp / name).getFullPathName(); }

    // No audio file is written for these tracks; only their paths exist, which is enough for the
    // fake player. The panel is refreshed once, after the last track.
    void addSongs (std::initializer_list<const char*> titles)
    {
        for (auto* title : titles)
        {
            LibraryTrack t;
            t.path = path (juce::String (title) + ".wav");
            t.title = title;
            t.duration = 60.0;
            library().appendTrack (t);
        }
        panel->refresh ({});
    }

    // Visible rows are indices into the whole track list, in display order, so this shows both the
    // filter and the sorting of the current view.
    juce::StringArray visibleTitles() const
    {
        juce::StringArray titles;
        for (auto i : panel->getVisibleRows())
            titles.add (panel->getLibrary().getTracks()[(size_t)i].title);
        return titles;
    }

    // The ids used here: 1 is the whole library, 2 the favourites, 3 the history, and playlists
    // start at 10 in the order of the library's list. The synchronous notification lets the view
    // change before the call returns.
    void showView (int id)
    {
        panel->getViewSelector().setSelectedId (id, juce::sendNotificationSync);
    }

    // Typing: the editor reports a change asynchronously; the panel's handler runs as it would.
    void search (const char* text)
    {
        // The text is set without a notification and the handler is called by hand, so it runs
        // exactly once and before the next check.
        panel->getSearchBox().setText (text, false);
        panel->getSearchBox().onTextChange();
    }

    // Selects a song by handing its path to refresh, so no click is involved.
    void selectSong (const char* title) { panel->refresh (path (juce::String (title) + ".wav")); }

    // Empty when there is no current song or its path is not in the library.
    juce::String currentTitle()
    {
        const auto i = library().indexOfTrack (library().getCurrentPath());
        return i >= 0 ? library().getTracks()[(size_t)i].title : juce::String();
    }

    // Names a playlist through the name entry, as the user does.
    void enterName (int mode, const juce::String& old, const juce::String& name)
    {
        // Mode 1 makes a new playlist and ignores the need for an old name; mode 2 renames the one
        // given as old.
        panel->beginNameEntry (mode, old);
        panel->getNameEditor().setText (name, false);
        panel->commitNameEntry();
    }

    // Read from disk on each call, so it shows what has really been written by then and not what
    // the model holds.
    juce::String savedText() const { return libraryFile.loadFileAsString(); }
};

// Edges of thin shapes are smoothed, so these look for the hue rather than the exact colour.
bool isCyan (juce::Colour c) { return c.getAlpha() > 200 && c.getBlue() - c.getRed() > 80; }
// The cyan accent 0xFF20B9D4 fails this test and the next: its red, 32, is below both its green,
// 185, and its blue, 212.
bool isWarm (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() - c.getBlue() > 30; }
bool isPink (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() - c.getGreen() > 60; }

// Builds a mouse event in which only the modifiers and the number of clicks vary; position,
// pressure and times are fixed fillers.
juce::MouseEvent click (juce::Component& c, juce::ModifierKeys mods, int clicks)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return {source, {5.0f, 5.0f}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {5.0f, 5.0f}, now, clicks, false};
}
} // namespace

TEST_F (LibraryPanelTest, EmptyLibraryInvitesAnImportAndDisablesTheSongButtons)
{
    EXPECT_EQ (panel->getEmptyLabel().getText(), "Importa o arrastra canciones");
    EXPECT_TRUE (panel->getEmptyLabel().isVisible());
    EXPECT_EQ (panel->getCountLabel().getText(), "0 / 0");
    EXPECT_FALSE (panel->getPreviousButton().isEnabled());
    EXPECT_FALSE (panel->getNextButton().isEnabled());
    EXPECT_FALSE (panel->getFavoriteButton().isEnabled());
    EXPECT_TRUE (panel->getAddFilesButton().isEnabled());
    EXPECT_EQ (panel->getViewSelector().getSelectedId(), 1);
    // The three fixed views are there even when the library is empty.
    EXPECT_EQ (panel->getViewSelector().getNumItems(), 3);

    // Nothing to step to, nothing to mark.
    panel->stepCurrent (+1);
    panel->toggleFavorite();
    // Stepping with no rows must not reach the player at all.
    EXPECT_TRUE (player.loaded.isEmpty());

    addSongs ({"Uno", "Dos"});
    search ("zzz");
    EXPECT_EQ (panel->getEmptyLabel().getText(), "No hay resultados");
    EXPECT_TRUE (panel->getEmptyLabel().isVisible());
    // The first number counts the visible rows, the second all songs, so a search changes only the
    // first.
    EXPECT_EQ (panel->getCountLabel().getText(), "0 / 2");
    EXPECT_FALSE (panel->getNextButton().isEnabled());

    // Finds "Dos": spaces around the search text and letter case do not count.
    search (" DOS ");
    EXPECT_FALSE (panel->getEmptyLabel().isVisible());
    EXPECT_EQ (panel->getCountLabel().getText(), "1 / 2");
    EXPECT_TRUE (panel->getNextButton().isEnabled());
}

TEST_F (LibraryPanelTest, HistoryListsPlayedSongsNewestFirst)
{
    addSongs ({"A", "B", "C"});
    // A length above zero is how the player tells the panel that it has a song loaded.
    player.length = 60.0;

    // B is played twice but is listed once, by its latest time, so it comes before A; C was never
    // played and stays out.
    for (const char* title : {"B", "A", "B"})
    {
        // chooseRow takes a position among the visible rows, not an index into the tracks.
        panel->chooseRow (visibleTitles().indexOf (title));
        juce::Thread::sleep (3); // distinct stamps
    }

    showView (3);
    EXPECT_EQ (visibleTitles(), juce::StringArray ({"B", "A"}));
    EXPECT_EQ (panel->getCountLabel().getText(), "2 / 3");

    // Making a song current from the history view moves it to the top.
    panel->chooseRow (1);
    EXPECT_EQ (currentTitle(), "A");
    EXPECT_EQ (visibleTitles(), juce::StringArray ({"A", "B"}));
}

// Walks the three rows past both ends: from A back to C, then forward to A again and on to B.
TEST_F (LibraryPanelTest, SteppingWrapsAroundAndStartsAtTheTopWhenTheCurrentSongIsHidden)
{
    addSongs ({"A", "B", "C"});
    player.length = 60.0;

    panel->stepCurrent (+1); // nothing current: the first row
    EXPECT_EQ (currentTitle(), "A");
    panel->stepCurrent (-1);
    EXPECT_EQ (currentTitle(), "C");
    panel->stepCurrent (+1);
    EXPECT_EQ (currentTitle(), "A");
    panel->stepCurrent (+1);
    EXPECT_EQ (currentTitle(), "B");
    EXPECT_EQ (panel->getStatusLabel().getText(), "Lista para reproducir");

    // The current song filtered out: both directions choose the first visible row.
    for (int step : {-1, +1})
    {
        // B is current in the first round and C in the second, and each search hides it. One row
        // is left, and a step back must choose it just as a step forward does.
        search (step < 0 ? "c" : "a");
        panel->stepCurrent (step);
        EXPECT_EQ (currentTitle(), step < 0 ? "C" : "A") << step;
    }
}

TEST_F (LibraryPanelTest, ChoosingTheLoadedSongDoesNothingAndOnlyPlainClicksChoose)
{
    addSongs ({"A", "B"});
    player.length = 60.0;
    panel->chooseRow (0);
    ASSERT_EQ (player.loaded.size(), 1);
    // Kept to show that choosing the loaded song again does not even write a new play time to the
    // file.
    const auto saved = savedText();

    panel->chooseRow (0); // already loaded
    EXPECT_EQ (player.loaded.size(), 1);
    EXPECT_EQ (savedText(), saved);

    player.length = 0.0; // the player lost it: choosing loads again
    panel->chooseRow (0);
    EXPECT_EQ (player.loaded.size(), 2);

    struct Case
    {
        juce::ModifierKeys mods;
        int clicks;
        bool loads;
    };
    // The right button and the second click of a double click load nothing. Ctrl with the left
    // button still counts as choosing.
    const Case cases[] = {{juce::ModifierKeys::rightButtonModifier, 1, false},
                          {juce::ModifierKeys::leftButtonModifier, 2, false},
                          {juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, 1, true},
                          {juce::ModifierKeys::leftButtonModifier, 1, true}};

    for (const auto& c : cases)
    {
        const auto before = player.loaded.size();
        panel->listBoxItemClicked (1, click (panel->getSongList(), c.mods, c.clicks));
        EXPECT_EQ (player.loaded.size() - before, c.loads ? 1 : 0) << c.mods.getRawFlags() << " x" << c.clicks;
        // The Ctrl click makes B the current song. With the length back at zero, the plain click
        // on B in the next round loads it again instead of being ignored.
        player.length = 0.0;
    }

    // A song that no longer opens stays, with a message.
    player.loadSucceeds = false;
    panel->chooseRow (0);
    EXPECT_EQ (panel->getStatusLabel().getText(), "Archivo no disponible");
    // Row 0 is A, which failed to load, so B stays current and neither song is dropped from the
    // library.
    EXPECT_EQ (currentTitle(), "B");
    EXPECT_EQ (library().getTracks().size(), 2u);
}

// Removal concerns the library only: the current and selected paths are cleared, while the player
// is left with what it has.
TEST_F (LibraryPanelTest, RemovingTheCurrentSongClearsTheCurrentPathButNotThePlayer)
{
    addSongs ({"A", "B"});
    player.length = 60.0;
    panel->chooseRow (0);
    ASSERT_EQ (currentTitle(), "A");

    // The snapshot fixes the song the menu was opened for, so the result applies to that song
    // whatever is selected later.
    const auto snapshot = panel->takeOptionsSnapshot();
    EXPECT_EQ (snapshot.song, path ("A.wav"));
    // Item 5 removes the song from the library.
    panel->handleOptionsMenuResult (5, snapshot);

    EXPECT_TRUE (library().getCurrentPath().isEmpty());
    EXPECT_TRUE (library().selectedPath.isEmpty());
    EXPECT_EQ (visibleTitles(), juce::StringArray ({"B"}));
    EXPECT_EQ (panel->getCountLabel().getText(), "1 / 1");
    EXPECT_FALSE (panel->getFavoriteButton().isEnabled());
    EXPECT_EQ (player.loaded.size(), 1); // the player was not told anything
    EXPECT_TRUE (player.seeks.isEmpty());

    // The file has to agree with the model: no current song and one track left.
    auto xml = juce::parseXML (libraryFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("current"), "");
    EXPECT_EQ (xml->getNumChildElements(), 1);

    // The snapshot's song is gone: the same item again changes nothing.
    panel->handleOptionsMenuResult (5, snapshot);
    // B must survive this second call, although it is now the only song an index could hit.
    EXPECT_EQ (library().getTracks().size(), 1u);
}

TEST_F (LibraryPanelTest, FavouriteFollowsTheSelectionAndLeavesTheFavouritesView)
{
    addSongs ({"A", "B"});
    selectSong ("B");
    EXPECT_TRUE (panel->getFavoriteButton().isEnabled());
    EXPECT_EQ (panel->getFavoriteButton().getButtonText(), "Favorito");

    panel->toggleFavorite();
    EXPECT_EQ (panel->getFavoriteButton().getButtonText(), "Quitar fav.");
    // Checked in the file, which shows that marking a favourite saves at once.
    EXPECT_TRUE (savedText().contains ("title=\"B\" artist=\"\" album=\"\" duration=\"60.0\" favorite=\"1\""));

    showView (2);
    EXPECT_EQ (visibleTitles(), juce::StringArray ({"B"}));
    // Unmarking B inside the favourites view takes away its row and with it the selection, which
    // is why the button goes off below.
    panel->toggleFavorite();
    EXPECT_TRUE (visibleTitles().isEmpty());
    EXPECT_EQ (panel->getEmptyLabel().getText(), "No hay resultados");
    EXPECT_FALSE (panel->getFavoriteButton().isEnabled());
}

TEST_F (LibraryPanelTest, PlaylistNamesMustBeNewAndRenamingKeepsTheView)
{
    addSongs ({"A", "B"});

    // The spaces around the name are trimmed before it is compared and stored.
    enterName (1, {}, "  Ensayo ");
    EXPECT_EQ (panel->getPendingMode(), 0);
    EXPECT_EQ (library().playlists, juce::StringArray ({"Ensayo"}));
    // A new playlist becomes the view; its id is 10 plus its index in the list, here 0.
    EXPECT_EQ (panel->getViewSelector().getSelectedId(), 10);
    EXPECT_EQ (panel->getViewSelector().getText(), "Ensayo");
    EXPECT_TRUE (savedText().contains ("<playlist name=\"Ensayo\"/>"));

    // The first two match the existing name once trimmed, and the last two are empty once trimmed.
    for (const char* taken : {"Ensayo", " Ensayo ", "   ", ""})
    {
        // Cleared in each round, so that a message left by the round before cannot satisfy the
        // check.
        panel->getStatusLabel().setText ({}, juce::dontSendNotification);
        enterName (1, {}, taken);
        EXPECT_EQ (panel->getStatusLabel().getText(), "Usa un nombre nuevo") << "'" << taken << "'";
        EXPECT_EQ (panel->getPendingMode(), 1); // the entry stays open
        EXPECT_TRUE (panel->getNameEditor().isVisible());
        EXPECT_EQ (library().playlists.size(), 1);
    }

    enterName (1, {}, "ensayo"); // letter case makes another name
    EXPECT_EQ (library().playlists, juce::StringArray ({"Ensayo", "ensayo"}));
    EXPECT_EQ (panel->getViewSelector().getSelectedId(), 11);

    // Songs join through the menu; the renamed membership moves to the end of each song's list.
    showView (1);
    selectSong ("A");
    auto snapshot = panel->takeOptionsSnapshot();
    // Ids from 100 add the song to the playlist at that index: 100 is "Ensayo" and 101 is
    // "ensayo".
    panel->handleOptionsMenuResult (100, snapshot);
    panel->handleOptionsMenuResult (101, snapshot);
    panel->handleOptionsMenuResult (101, snapshot); // already a member: no second entry
    EXPECT_EQ (library().getTracks()[0].members, juce::StringArray ({"Ensayo", "ensayo"}));

    showView (10);
    // Even its own unchanged name is refused when renaming. The entry stays open in mode 2, so the
    // next name is typed and committed without opening it again.
    enterName (2, "Ensayo", "Ensayo");
    EXPECT_EQ (panel->getStatusLabel().getText(), "Usa un nombre nuevo");
    EXPECT_EQ (panel->getPendingMode(), 2);
    panel->getNameEditor().setText ("Concierto", false);
    panel->commitNameEntry();
    EXPECT_EQ (panel->getPendingMode(), 0);
    EXPECT_EQ (library().playlists, juce::StringArray ({"Concierto", "ensayo"}));
    // The renamed playlist keeps its place in the list, so its id and with it the current view
    // stay the same.
    EXPECT_EQ (panel->getViewSelector().getSelectedId(), 10);
    EXPECT_EQ (panel->getViewSelector().getText(), "Concierto");
    EXPECT_EQ (library().getTracks()[0].members, juce::StringArray ({"ensayo", "Concierto"}));
    EXPECT_EQ (visibleTitles(), juce::StringArray ({"A"}));
}

TEST_F (LibraryPanelTest, DeletingTheViewedPlaylistReturnsToTheLibrary)
{
    addSongs ({"A", "B"});
    enterName (1, {}, "Ensayo");
    enterName (1, {}, "Fiesta");
    showView (1);
    selectSong ("B");
    auto snapshot = panel->takeOptionsSnapshot();
    panel->handleOptionsMenuResult (100, snapshot);
    panel->handleOptionsMenuResult (101, snapshot);

    showView (10);
    EXPECT_EQ (visibleTitles(), juce::StringArray ({"B"}));
    // In a playlist view the snapshot also carries the playlist's name, and item 3 deletes that
    // playlist.
    snapshot = panel->takeOptionsSnapshot();
    EXPECT_EQ (snapshot.playlist, "Ensayo");
    panel->handleOptionsMenuResult (3, snapshot);

    EXPECT_EQ (library().playlists, juce::StringArray ({"Fiesta"}));
    EXPECT_EQ (panel->getViewSelector().getSelectedId(), 1);
    // The three fixed views and the one playlist left.
    EXPECT_EQ (panel->getViewSelector().getNumItems(), 4);
    EXPECT_EQ (visibleTitles(), juce::StringArray ({"A", "B"}));
    // B loses only the membership of the deleted playlist; the song and its other membership stay.
    EXPECT_EQ (library().getTracks()[1].members, juce::StringArray ({"Fiesta"}));
    EXPECT_FALSE (savedText().contains ("Ensayo"));

    // Rename of a playlist that vanished while the entry was open: closed, nothing saved.
    showView (10);
    // "Fiesta" has moved up to index 0 by now, so id 10 is its view.
    panel->beginNameEntry (2, "Fiesta");
    // The list is emptied behind the panel's back, to make the name being edited vanish during the
    // entry.
    library().playlists.clear();
    // The file still names "Fiesta" here while the model does not, so a save by the commit would
    // show as a difference.
    const auto before = savedText();
    panel->getNameEditor().setText ("Otra", false);
    panel->commitNameEntry();
    EXPECT_EQ (panel->getPendingMode(), 0);
    EXPECT_EQ (savedText(), before);
}

TEST_F (LibraryPanelTest, OptionsMenuOffersOnlyWhatTheSelectionAllows)
{
    // Builds the menu afresh from the present selection and looks in submenus too, which is what
    // the true is for.
    auto enabled = [this] (int id)
    {
        const auto menu = panel->buildOptionsMenu (panel->takeOptionsSnapshot());
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        // A missing item is reported as a failure, since a bare false would let the checks for
        // disabled items pass on a wrong id.
        ADD_FAILURE() << "no item " << id;
        return false;
    };

    addSongs ({"A"});
    enterName (1, {}, "Ensayo");
    showView (1);
    panel->refresh ({});
    // The selection is held in two places, the model and the list box, and both are cleared to get
    // a state without any song.
    library().selectedPath.clear();
    panel->getSongList().deselectAllRows();
    EXPECT_TRUE (enabled (1));
    EXPECT_FALSE (enabled (2));
    EXPECT_FALSE (enabled (3));
    EXPECT_FALSE (enabled (4));
    EXPECT_FALSE (enabled (5));
    // Adding to a playlist needs a song, even though a playlist exists.
    EXPECT_FALSE (enabled (100));

    selectSong ("A");
    EXPECT_TRUE (enabled (5));
    EXPECT_TRUE (enabled (100));
    EXPECT_FALSE (enabled (4)); // not a playlist view

    panel->handleOptionsMenuResult (100, panel->takeOptionsSnapshot());
    showView (10);
    selectSong ("A");
    EXPECT_TRUE (enabled (2));
    EXPECT_TRUE (enabled (3));
    EXPECT_TRUE (enabled (4));
    // Membership is what turns this off: the same item was enabled for A before it joined.
    EXPECT_FALSE (enabled (100)); // already a member (shown ticked)

    // Item 4 takes the song out of the viewed playlist only: the row goes, but the track is still
    // in the library, without members.
    panel->handleOptionsMenuResult (4, panel->takeOptionsSnapshot());
    EXPECT_TRUE (visibleTitles().isEmpty());
    EXPECT_TRUE (library().getTracks()[0].members.isEmpty());
}

TEST_F (LibraryPanelTest, ChangingTheViewClosesTheNameEntry)
{
    panel->beginNameEntry (1, {});
    EXPECT_TRUE (panel->getNameEditor().isVisible());
    // Measured with the entry open, when the list has given up 28 px for the entry and 5 px for
    // the gap.
    const auto listHeight = panel->getSongList().getHeight();
    showView (2);
    EXPECT_EQ (panel->getPendingMode(), 0);
    EXPECT_FALSE (panel->getNameEditor().isVisible());
    EXPECT_EQ (panel->getSongList().getHeight(), listHeight + 33); // the entry's row and gap are free again
}

TEST_F (LibraryPanelTest, KeysToggleAndSeekFiveSeconds)
{
    // The fake's position stays at 12 after a seek, so both keys count from there: 12 - 5 = 7 and
    // 12 + 5 = 17.
    player.position = 12.0;
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (player.toggles, 1);
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (player.seeks, juce::Array<double> ({7.0, 17.0}));

    // With a modifier, or for a key it does not use, the panel returns false, and JUCE then offers
    // the key to the parent components.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (player.toggles, 1);
    EXPECT_EQ (player.seeks.size(), 2);
}

// Rows are 28 px high with 5 px between them. From the top they start at 30, 63 and 96, so the
// list starts at 129; from the bottom the status line is at 538 and the button rows at 505 and
// 472.
TEST_F (LibraryPanelTest, LayoutFollowsTheWidthAndHeight)
{
    panel->setSize (219, 560);
    EXPECT_EQ (panel->getTitleLabel().getBounds(), juce::Rectangle<int> (0, 0, 162, 25));
    EXPECT_EQ (panel->getCountLabel().getBounds(), juce::Rectangle<int> (162, 0, 57, 25));
    // Two equal buttons with a 5 px gap: (219 - 5) / 2 = 107, so the second one starts at 112.
    EXPECT_EQ (panel->getAddFilesButton().getBounds(), juce::Rectangle<int> (0, 30, 107, 28));
    EXPECT_EQ (panel->getAddFolderButton().getBounds(), juce::Rectangle<int> (112, 30, 107, 28));
    EXPECT_EQ (panel->getSearchBox().getBounds(), juce::Rectangle<int> (0, 63, 219, 28));
    EXPECT_EQ (panel->getViewSelector().getBounds(), juce::Rectangle<int> (0, 96, 219, 28));
    EXPECT_EQ (panel->getStatusLabel().getBounds(), juce::Rectangle<int> (0, 538, 219, 22));
    EXPECT_EQ (panel->getPreviousButton().getBounds(), juce::Rectangle<int> (0, 505, 107, 28));
    EXPECT_EQ (panel->getFavoriteButton().getBounds(), juce::Rectangle<int> (0, 472, 107, 28));
    // 129 .. 467 is left: a quarter (84) clamped to 64 for the waveform.
    EXPECT_EQ (panel->getWaveArea(), juce::Rectangle<int> (0, 403, 219, 64));
    // The list ends 5 px above the waveform: 403 - 5 - 129 = 269.
    EXPECT_EQ (panel->getSongList().getBounds(), juce::Rectangle<int> (0, 129, 219, 269));
    EXPECT_EQ (panel->getEmptyLabel().getBounds(), juce::Rectangle<int> (6, 135, 207, 257));

    panel->beginNameEntry (1, {});
    // The entry's row is laid out from the right with 4 px gaps: 25 px for cancel at 194, 30 px
    // for OK at 160, and the remaining 156 px for the editor.
    EXPECT_EQ (panel->getNameCancelButton().getBounds(), juce::Rectangle<int> (194, 439, 25, 28));
    EXPECT_EQ (panel->getNameOkButton().getBounds(), juce::Rectangle<int> (160, 439, 30, 28));
    EXPECT_EQ (panel->getNameEditor().getBounds(), juce::Rectangle<int> (0, 439, 156, 28));
    // The open entry pushes the waveform up by its row and gap, 403 - 33 = 370, without making it
    // smaller.
    EXPECT_EQ (panel->getWaveArea(), juce::Rectangle<int> (0, 370, 219, 64));

    // Short: the waveform keeps at least 25 px while there is room; nothing goes negative.
    panel->cancelNameEntry();
    panel->setSize (219, 300);
    // Here 300 - 93 = 207 is the lower end, so 207 - 129 = 78 px are left; a quarter of that is
    // 19, which is raised to 25.
    EXPECT_EQ (panel->getWaveArea().getHeight(), 25);
    panel->setSize (100, 150);
    // At this height the lower end, 150 - 93 = 57, lies above the 129 where the list would start.
    EXPECT_GE (panel->getSongList().getHeight(), 0);
    EXPECT_GE (panel->getWaveArea().getHeight(), 0);
}

//==============================================================================
TEST (SongWaveform, ClicksSeekInsideTheAreaWithItsLeftAndTopEdges)
{
    // Covers x from 10 to 209 and y from 100 to 149; the right and bottom edges, 210 and 150, are
    // already outside.
    const juce::Rectangle<int> area (10, 100, 200, 50);
    struct Case
    {
        juce::Point<int> press;
        double length;
        std::optional<double> seconds;
    };
    // Time grows with the distance from the left edge: x = 110 gives 100 / 200 * 60 = 30 s and x =
    // 209 gives 199 / 200 * 60 = 59.7 s. An empty value means no seek, which also holds for a
    // length of zero or less.
    const Case cases[] = {
        {{10, 100}, 60.0, 0.0},  {{110, 120}, 60.0, 30.0}, {{209, 149}, 60.0, 59.7},
        {{210, 120}, 60.0, {}},  {{110, 150}, 60.0, {}},   {{9, 120}, 60.0, {}},
        {{110, 99}, 60.0, {}},   {{10, 100}, 0.0, {}},     {{110, 120}, -1.0, {}},
    };

    for (const auto& c : cases)
    {
        const auto got = songwaveform::seekTimeAt (area, c.press, c.length);
        // Ends the test on a mismatch, because the lines below read both optional values.
        ASSERT_EQ (got.has_value(), c.seconds.has_value()) << c.press.toString().toStdString();
        if (got)
        {
            EXPECT_NEAR (*got, *c.seconds, 1e-9) << c.press.toString().toStdString();
        }
    }
}

namespace
{
juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// True if at least one pixel passes the test. The right and bottom edges are not included, and an
// empty area gives false.
bool any (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                return true;
    return false;
}

// Compares the exact colour, so it suits flat fills and not smoothed edges.
bool hasColour (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    return any (image, area, [argb] (juce::Colour c) { return c.getARGB() == argb; });
}

} // namespace

// Paints a real thumbnail into an image and checks single pixels and the peaks handed back. The
// same peaks object goes into each paint, so the test also covers when stored values have to be
// replaced.
TEST (SongWaveform, ThreadBarsShowPlayedAndUnplayedPartsTheLoopAndThePlayhead)
{
    TempFolder temp;
    const auto file = temp / "tone.wav";
    ASSERT_TRUE (songfixtures::writeSong (file, "wav", 4.0));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioThumbnailCache cache (4);
    juce::AudioThumbnail thumbnail (512, formats, cache);
    thumbnail.setSource (new juce::FileInputSource (file));
    // The thumbnail is filled on a background thread, so sleeping is enough here; the wait ends
    // after about 5 seconds at the latest.
    for (int i = 0; i < 500 && !thumbnail.isFullyLoaded(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (thumbnail.isFullyLoaded());

    const juce::Rectangle<int> area (0, 0, 214, 64);
    juce::Image image (juce::Image::ARGB, 214, 64, true);
    songwaveform::Peaks peaks;
    {
        juce::Graphics g (image);
        // A song of 4 s, played up to 1 s, with a loop from 2 s to 3 s.
        songwaveform::paint (g, area, {4.0, 1.0, {2.0, 3.0}}, thumbnail, peaks);
    }

    // 200 px inside: 50 bars of 4 px; a quarter played.
    EXPECT_EQ (peaks.values.size(), 50u);
    EXPECT_GT (peaks.values[10], 0.1f);
    EXPECT_TRUE (peaks.complete);
    // Half the image height: a 7 px margin and half of the 50 px inside.
    const auto middle = 7 + 25;
    // One second of four covers 12.5 of the 50 bars, so bar 2 is played and bar 40 is not. Each
    // bar is sampled 1 px from its left edge, and the gap 3 px from it.
    EXPECT_EQ (pixel (image, 7 + 1 + 4 * 2, middle - 20).getARGB(), 0xFF20B9D4u);  // played, a tall bar
    EXPECT_EQ (pixel (image, 7 + 1 + 4 * 40, middle - 20).getARGB(), 0xFF626267u); // not yet played
    EXPECT_EQ (pixel (image, 7 + 3 + 4 * 40, middle - 20), pixel (image, 7 + 3 + 4 * 10, 60)); // gaps between bars
    EXPECT_TRUE (any (image, {53, 0, 2, 64}, isPink));                             // playhead at 1 + 212 / 4
    EXPECT_FALSE (any (image, {60, 0, 150, 64}, isPink));
    // The loop covers roughly x = 107 to 160, so 140 lies inside it and 100 and 180 on either
    // side. At y = 3 the samples are clear of the bars.
    EXPECT_NE (pixel (image, 140, 3), pixel (image, 100, 3)); // loop 2..3 s shaded
    EXPECT_EQ (pixel (image, 100, 3), pixel (image, 180, 3));

    // Another song of the same length at the same size is read afresh.
    const auto quiet = temp / "quiet.wav";
    // A sine of height 0.02 with the length of the first song, so that length and size alone
    // cannot tell the two apart.
    ASSERT_TRUE (testsongs::writeSong (quiet, 44100.0, 4.0, 1,
                                       [] (int, juce::int64 n, double) { return 0.02f * (float)std::sin (n * 0.06); }));
    thumbnail.setSource (new juce::FileInputSource (quiet));
    for (int i = 0; i < 500 && !thumbnail.isFullyLoaded(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (thumbnail.isFullyLoaded());
    {
        juce::Graphics g (image);
        songwaveform::paint (g, area, {4.0, 1.0, {}}, thumbnail, peaks);
    }
    // Old values would still be above 0.1 here; the lower bound shows that the quiet song was read
    // and not just cleared.
    EXPECT_LT (peaks.values[10], 0.05f);
    EXPECT_GT (peaks.values[10], 0.0f);

    // No song: the hint and no bars.
    juce::Image empty (juce::Image::ARGB, 214, 64, true);
    {
        juce::Graphics g (empty);
        songwaveform::paint (g, area, {0.0, 0.0, {}}, thumbnail, peaks);
    }
    // The outer 2 px are left out, so only the inside of the area is searched.
    EXPECT_FALSE (hasColour (empty, area.reduced (2), 0xFF626267u));
    EXPECT_TRUE (hasColour (empty, area.reduced (2), 0xFFBCBCC2u));
}

TEST (SongRow, CardsMarkTheCurrentSongAndNarrowRowsStayBlank)
{
    LibraryTrack t;
    t.path = "/music/a.flac";
    t.title = "A title long enough to need a second line of its own";
    t.duration = 187.0;
    t.favorite = true;

    // Holds the track by reference, so a change to t shows in the next picture. The image is at
    // least 1 px wide, as an image needs a positive size.
    auto render = [&t] (int width, bool selected, bool current)
    {
        juce::Image image (juce::Image::ARGB, std::max (width, 1), 68, true);
        juce::Graphics g (image);
        songrow::paint (g, t, width, 68, selected, current);
        return image;
    };

    const auto plain = render (219, false, false);
    const auto current = render (219, true, true);
    EXPECT_EQ (pixel (current, 3, 30).getARGB(), 0xFF20B9D4u); // accent bar
    EXPECT_NE (pixel (plain, 3, 30).getARGB(), 0xFF20B9D4u);
    EXPECT_TRUE (any (current, {120, 45, 90, 20}, isCyan)); // activity mark and " · Activa"
    EXPECT_FALSE (any (plain, {0, 0, 219, 68}, isCyan));
    EXPECT_TRUE (any (plain, {9, 5, 15, 19}, isWarm));     // the star, left of the title
    // The same area is searched without the mark, to show that the warm pixels came from the star
    // and not from the title.
    t.favorite = false;
    EXPECT_FALSE (any (render (219, false, false), {9, 5, 15, 19}, isWarm));

    const auto narrow = render (23, true, true);
    EXPECT_FALSE (hasColour (narrow, {0, 0, 23, 68}, 0xFF333337u));
    // The image starts out transparent, so an alpha of 0 means that nothing was painted at this
    // pixel, even for a selected and current row.
    EXPECT_EQ (narrow.getPixelAt (10, 30).getAlpha(), 0);
}

TEST_F (LibraryPanelTest, ThreadImportShowsItsProgressUnderTheStatusLineAndDisablesTheImportButtons)
{
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (songfixtures::writeSong (temp / ("import/" + juce::String (i) + ".wav"), "wav"));
    // Not a song, so the total below must be 6 and not 7.
    ASSERT_TRUE ((temp / "import/notes.txt").replaceWithText ("not a song"));

    panel->startIndexing ({temp / "import"});
    EXPECT_EQ (panel->getStatusLabel().getText(), "Indexando...");
    EXPECT_FALSE (panel->getAddFilesButton().isEnabled());
    EXPECT_FALSE (panel->getAddFolderButton().isEnabled());

    // The result reaches the panel only through the message loop, so until it is pumped
    // the job is finished but the import still runs: the bar is full.
    for (int i = 0; i < 1000 && panel->getLibrary().getIndexingProgress() != std::make_pair (6, 6); ++i)
        juce::Thread::sleep (5);
    // The pair holds the files done and the files in all.
    ASSERT_EQ (panel->getLibrary().getIndexingProgress(), std::make_pair (6, 6));

    const auto bar = panel->getProgressArea();
    ASSERT_FALSE (bar.isEmpty());
    EXPECT_TRUE (panel->getStatusLabel().getBounds().contains (bar));
    const auto running = panel->createComponentSnapshot (panel->getLocalBounds());
    // Cyan near both ends means the bar is filled over its whole width.
    EXPECT_TRUE (isCyan (running.getPixelAt (bar.getX() + 2, bar.getCentreY())));
    EXPECT_TRUE (isCyan (running.getPixelAt (bar.getRight() - 3, bar.getCentreY())));

    // Pumping lets the result in; the import ends only then, and the status text and buttons
    // change with it.
    ASSERT_TRUE (testsupport::pumpUntil ([this] { return !library().isIndexing(); }));
    EXPECT_EQ (panel->getStatusLabel().getText(), "6 canciones nuevas");
    EXPECT_TRUE (panel->getAddFilesButton().isEnabled());
    EXPECT_TRUE (panel->getAddFolderButton().isEnabled());
    const auto done = panel->createComponentSnapshot (panel->getLocalBounds());
    // The same spot as before, now without the bar.
    EXPECT_FALSE (isCyan (done.getPixelAt (bar.getX() + 2, bar.getCentreY())));
}

// Loading a waveform takes time in the background, so a choice can be overtaken by the next one.
// The songs last 2 s and 3 s, and the length tells which of them the thumbnail holds.
TEST_F (LibraryPanelTest, ThreadWaveformFollowsTheLastChosenSong)
{
    const auto first = temp / "first.wav";
    const auto second = temp / "second.flac";
    ASSERT_TRUE (songfixtures::writeSong (first, "wav", 2.0));
    ASSERT_TRUE (songfixtures::writeSong (second, "flac", 3.0));
    panel->startIndexing ({first, second});
    ASSERT_TRUE (testsupport::pumpUntil ([this] { return library().getTracks().size() == 2; }));

    // Two quick choices: the second song is the one drawn.
    panel->chooseRow (0);
    panel->chooseRow (1);
    auto& thumbnail = panel->getThumbnail();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return thumbnail.getTotalLength() > 0.0 && thumbnail.isFullyLoaded(); }));
    // Pumps a little longer once the thumbnail is full, so that a late answer for the first song
    // would still arrive and spoil the length.
    testsupport::pumpMessages (50);
    EXPECT_NEAR (thumbnail.getTotalLength(), 3.0, 0.02);

    // A panel closed while a reader is being opened is not reached.
    panel->chooseRow (0);
    // Destroys the panel right after a choice; the pumping that follows delivers whatever was
    // still on its way to it.
    panel.reset();
    testsupport::pumpMessages (50);
}
