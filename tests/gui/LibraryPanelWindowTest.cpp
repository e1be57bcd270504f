#include "library/SongFixtures.h"
#include "support/MessagePump.h"
#include "WindowInput.h"

#include "engine/SongFormats.h"
#include "library/SongFilter.h"
#include "theme/Theme.h"
#include "ui/library/LibraryPanel.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using windowinput::clickAt;
using windowinput::inPeer;

// Opens songs with the program's decoders and keeps a position, like the player.
struct SongPlayer
{
    juce::AudioFormatManager formats;
    double length = 0.0;
    double position = 0.0;
    int toggles = 0;
    juce::Array<juce::File> loaded;

    SongPlayer() { songs::registerSongFormats (formats); }

    // The callbacks capture this object by address, so the player must outlive the panel; the test
    // declares each player before its panel for that reason.
    std::unique_ptr<LibraryPanel> makePanel (const juce::File& libraryFile)
    {
        return std::make_unique<LibraryPanel> (
            [this] (const juce::File& f)
            {
                // A file that no registered format can open gives a null reader. That case and an
                // empty song both return false before length, position or the loaded list change.
                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
                if (reader == nullptr || reader->lengthInSamples <= 0)
                    return false;
                loaded.add (f);
                length = (double)reader->lengthInSamples / reader->sampleRate;
                position = 0.0;
                return true;
            },
            [this] { return position; }, [this] { return length; },
            [this] (double s) { position = juce::jlimit (0.0, length, s); }, [this] { ++toggles; },
            [this] { return std::make_pair (length * 0.25, length * 0.5); }, libraryFile);
    }
};

void saveScreenshot (juce::Component& c, const juce::String& name)
{
    windowinput::saveScreenshot (c, name, juce::Colour (0xFF202022)); // the library card's colour
}

// Tall bars in the waveform: pixels of the unplayed colour well away from the centre line.
int tallBarPixels (const juce::Image& image, juce::Rectangle<int> wave)
{
    int count = 0;
    // Leaves 7 pixels off the top and bottom, then samples halfway between the upper edge and the
    // centre. With a height of 54 the row is 7 + 40 / 4 = 17 pixels down, while the centre is at
    // 27, so only bars reaching half their full height or more are counted.
    const auto y = wave.getY() + 7 + (wave.getHeight() - 14) / 4;
    for (int x = wave.getX(); x < wave.getRight(); ++x)
        count += image.getPixelAt (x, y).getARGB() == 0xFF626267u ? 1 : 0;
    return count;
}
} // namespace

// A folder of tagged songs dropped onto the panel in a real window: the songs are listed
// with their tags and lengths, the chosen one's waveform is drawn, a click seeks, keys go
// where the focus is, and the library file comes back unchanged after a restart.
TEST (LibraryPanelWindow, DroppedFolderIsListedChosenDrawnAndSeekedAndSurvivesARestart)
{
    // Checked before the default look and feel is changed, so leaving here needs no restoring.
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";

    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);

    songfixtures::TempFolder temp;
    const auto folder = temp / "Ensayo del martes";
    struct Song
    {
        const char* file;
        const char* format;
        double seconds;
        const char* title;
        const char* artist;
    };
    // Titles are unique because they serve as lookup keys, and lengths differ so that a mixed-up
    // row shows. Two songs sit in a subfolder, which makes the import descend into it.
    const Song songs[] = {{"01 intro.wav", "wav", 2.0, "Intro", "Los Tambores"},
                          {"sub/02 groove.flac", "flac", 3.0, "Groove en Fa", "Peña Rítmica"},
                          {"sub/03 balada.ogg", "ogg", 4.0, "Balada", "Coro del Sur"},
                          {"04 final.mp3", "mp3", 5.0, "Final Feliz", "Banda Ñ"}};

    std::map<juce::String, const Song*> byTitle;
    for (const auto& s : songs)
    {
        const auto file = folder.getChildFile (s.file);
        file.getParentDirectory().createDirectory();
        const auto written = juce::String (s.format) == "mp3" ? songfixtures::writeLameMp3 (file, s.seconds)
                                                              : songfixtures::writeSong (file, s.format, s.seconds);
        ASSERT_TRUE (written) << s.file;
        // The accented names are UTF-8 bytes, which a plain juce::String constructor would not
        // decode.
        ASSERT_TRUE (songfixtures::writeTags (file, juce::String::fromUTF8 (s.title), juce::String::fromUTF8 (s.artist),
                                              "Disco"));
        byTitle[juce::String::fromUTF8 (s.title)] = &s;
    }
    // A fifth file that is no song; the counts below must stay at four.
    ASSERT_TRUE (folder.getChildFile ("notas.txt").replaceWithText ("not a song"));

    const auto libraryFile = temp / "music-library.xml";
    SongPlayer player;
    auto panel = player.makePanel (libraryFile);
    panel->setSize (250, 640);
    juce::String savedFile;
    {
        // The window lives only in this block, so it closes before the panel it shows is
        // destroyed.
        windowinput::ContentWindow window (*panel);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel->isShowing() && panel->getPeer() != nullptr; }));
        testsupport::pumpMessages (200);
        saveScreenshot (*panel, "library-empty.png");

        // The drop, through the window's own drag-and-drop dispatch.
        juce::ComponentPeer::DragInfo drag;
        drag.files = {folder.getFullPathName()};
        // The peer expects window coordinates, hence the conversion from the panel's own.
        drag.position = inPeer (*panel, panel->getSongList().getBounds().getCentre()).roundToInt();
        auto* peer = panel->getPeer();
        peer->handleDragMove (drag);
        EXPECT_TRUE (peer->handleDragDrop (drag));
        // Not indexing is also true of an idle library, so the wait asks for tracks as well.
        ASSERT_TRUE (testsupport::pumpUntil (
            [&] { return !panel->getLibrary().isIndexing() && !panel->getLibrary().getTracks().empty(); }));

        EXPECT_EQ (panel->getStatusLabel().getText(), "4 canciones nuevas");
        EXPECT_EQ (panel->getCountLabel().getText(), "4 / 4");
        EXPECT_FALSE (panel->getEmptyLabel().isVisible());
        ASSERT_EQ (panel->getVisibleRows().size(), 4u);

        for (int row = 0; row < 4; ++row)
        {
            // Visible rows hold indexes into the track list. Songs are matched by title, so no
            // particular row order is assumed.
            const auto& t = panel->getLibrary().getTracks()[(size_t)panel->getVisibleRows()[(size_t)row]];
            ASSERT_EQ (byTitle.count (t.title), 1u) << t.title;
            const auto& s = *byTitle[t.title];
            EXPECT_EQ (t.artist, juce::String::fromUTF8 (s.artist));
            EXPECT_EQ (t.album, "Disco");
            EXPECT_NEAR (t.duration, s.seconds, 0.1) << t.title;
            // Works for whole seconds below ten: 3.0 gives "0:03".
            EXPECT_EQ (songfilter::formatDuration (t.duration), "0:0" + juce::String ((int)s.seconds)) << t.title;
            EXPECT_EQ (panel->getTooltipForRow (row),
                       t.title + "\n" + juce::File (t.path).getFileName());
        }
        saveScreenshot (*panel, "library-imported.png");

        // A click on the second card loads that song and starts its waveform.
        const auto rowBounds = panel->getSongList().getRowPosition (1, true);
        // The row's rectangle is relative to the list, so the list's corner is added to reach
        // panel coordinates.
        clickAt (*panel, panel->getSongList().getBounds().getTopLeft() + rowBounds.getCentre());
        const auto& chosen = panel->getLibrary().getTracks()[(size_t)panel->getVisibleRows()[1]];
        ASSERT_EQ (player.loaded.size(), 1);
        EXPECT_EQ (player.loaded[0].getFullPathName(), chosen.path);
        EXPECT_EQ (panel->getLibrary().getCurrentPath(), chosen.path);
        EXPECT_EQ (panel->getStatusLabel().getText(), "Lista para reproducir");

        // An empty thumbnail can already report itself fully loaded, so a length above zero is
        // required too.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel->getThumbnail().getTotalLength() > 0.0 && panel->getThumbnail().isFullyLoaded(); }));
        testsupport::pumpMessages (150); // the repaint the loaded thumbnail asked for
        const auto wave = panel->getWaveArea();
        ASSERT_FALSE (wave.isEmpty());
        EXPECT_GT (tallBarPixels (panel->createComponentSnapshot (panel->getLocalBounds()), wave), 20);
        saveScreenshot (*panel, "library-chosen.png");

        // A click on the waveform seeks there; at the left edge, to the start.
        clickAt (*panel, {wave.getX() + wave.getWidth() / 2, wave.getCentreY()});
        // The tolerance is one pixel of song: 3 seconds over 200 pixels would allow 0.015 seconds.
        EXPECT_NEAR (player.position, player.length / 2, player.length / wave.getWidth());
        clickAt (*panel, {wave.getX(), wave.getCentreY()});
        EXPECT_EQ (player.position, 0.0);
        clickAt (*panel, {wave.getX() + wave.getWidth() * 3 / 4, wave.getCentreY()});
        testsupport::pumpMessages (150);
        saveScreenshot (*panel, "library-seeked.png");

        // Space: typed in the search box, play/pause from the list.
        ASSERT_TRUE (windowinput::focus (panel->getSearchBox()));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, 0, ' '));
        EXPECT_EQ (panel->getSearchBox().getText(), " ");
        EXPECT_EQ (player.toggles, 0);
        // Lets pending messages run, so a filter applied through them would show in the row count.
        testsupport::pumpMessages (50);
        EXPECT_EQ (panel->getVisibleRows().size(), 4u); // a search of spaces hides nothing

        ASSERT_TRUE (windowinput::focus (panel->getSongList(), true));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, 0, ' '));
        EXPECT_EQ (player.toggles, 1);
        EXPECT_EQ (panel->getSearchBox().getText(), " ");

        const auto before = player.position;
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::leftKey));
        // The longest song is about 5 seconds, so three quarters in is about 3.75 and the step
        // back of five stops at 0.0.
        EXPECT_NEAR (player.position, std::max (0.0, before - 5.0), 1e-9);
    }

    // Position and path are copied now because the panel is destroyed next.
    const auto position = player.position;
    const auto current = panel->getLibrary().getCurrentPath();
    panel.reset();
    // Read after the panel is gone, so anything written during its destruction is included.
    savedFile = libraryFile.loadFileAsString();
    ASSERT_TRUE (savedFile.contains ("Groove en Fa"));

    // Restart: the same songs, the current one reloaded at its position and selected.
    SongPlayer restartedPlayer;
    auto restarted = restartedPlayer.makePanel (libraryFile);
    restarted->setSize (250, 640);
    // No messages are pumped first, so the songs and the current one must be back once the panel
    // is built and sized.
    EXPECT_EQ (restarted->getCountLabel().getText(), "4 / 4");
    EXPECT_EQ (restarted->getLibrary().getCurrentPath(), current);
    EXPECT_EQ (restarted->getLibrary().selectedPath, current);
    EXPECT_EQ (restartedPlayer.position, position);
    restarted.reset();

    // Unchanged, but for the reloaded song's history stamp: reloading makes it current again.
    auto withoutCurrentStamp = [&current] (const juce::String& text, juce::int64& stamp)
    {
        // Both texts are parsed and written out again the same way, so only content can differ,
        // not layout.
        auto xml = juce::parseXML (text);
        for (auto* track : xml->getChildWithTagNameIterator ("track"))
            if (track->getStringAttribute ("path") == current)
            {
                stamp = track->getStringAttribute ("recent").getLargeIntValue();
                track->setAttribute ("recent", "");
            }
        return xml->toString();
    };
    // Each call fills its own stamp, so the order in which the arguments are evaluated does not
    // matter. A stamp stays 0 when no track matches, which the last check catches for the saved
    // file.
    juce::int64 before = 0, after = 0;
    EXPECT_EQ (withoutCurrentStamp (libraryFile.loadFileAsString(), after), withoutCurrentStamp (savedFile, before));
    EXPECT_GE (after, before);
    EXPECT_GT (before, 0);

    // The theme is a local, so the default must let go of it before the test returns.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
