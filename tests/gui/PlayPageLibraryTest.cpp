/*
 * Runs a real play page over a temporary data folder with two generated songs, and works its
 * library panel by row choice, mouse click and button. The results are read from the engine
 * control behind the page's session as well as from the panel. The page is then destroyed and a
 * second one is built over the same data folder, which has to come up with the song and position
 * the first one left. The steps therefore depend on each other: the position set by the waveform
 * click is the one expected after the reload.
 */
#include "WindowInput.h"
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "library/SongFixtures.h"
#include "support/MessagePump.h"
#include "support/ScopedAppDataFolder.h"

#include "core/AppDataFolder.h"
#include "theme/Theme.h"
#include "ui/PlayPage.h"
#include "ui/library/LibraryPanel.h"

#include <gtest/gtest.h>

namespace
{
// Searches the page's direct children only. The pointer is borrowed, so it must not outlive the
// page it came from.
LibraryPanel* findPanel (PlayPage& page)
{
    for (auto* child : page.getChildren())
        if (auto* panel = dynamic_cast<LibraryPanel*> (child))
            return panel;
    return nullptr;
}

struct ScopedData
{
    // Must stay declared before the member below, whose initializer takes a path inside it;
    // destruction then runs in the opposite order.
    songfixtures::TempFolder temp;
    testsupport::ScopedAppDataFolder scoped { temp / "data" };
};
} // namespace

// The panel on the play page: placed in the library card, shown and hidden by
// "Canciones", and its hooks reach the engine's player.
TEST (PlayPageLibrary, PanelSitsInTheLibraryCardAndDrivesThePlayer)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    ScopedData data;

    const auto folder = data.temp / "Canciones";
    const auto song = folder.getChildFile ("Ensayo.wav");
    ASSERT_TRUE (songfixtures::writeSong (song, "wav", 6.0));
    ASSERT_TRUE (songfixtures::writeTags (song, "Ensayo general", "La Banda", "Directo"));
    ASSERT_TRUE (songfixtures::writeSong (folder.getChildFile ("Otra.flac"), "flac", 3.0));

    {
        PlayPage page;
        page.setSize (1120, 670);
        windowinput::ContentWindow window (page);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.isShowing(); }));

        auto* panel = findPanel (page);
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->isVisible());
        EXPECT_EQ (panel->getBounds(), page.getLayout().libraryPanel);
        EXPECT_FALSE (panel->getBounds().isEmpty());

        panel->startIndexing ({folder});
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel->getLibrary().getTracks().size() == 2; }));

        // Choosing a song loads it into the engine's player without starting it.
        int row = 0;
        // Visible rows hold indices into the track list, so a row number is not a track number;
        // the song is found by its path instead.
        while (panel->getLibrary().getTracks()[(size_t)panel->getVisibleRows()[(size_t)row]].path != song.getFullPathName())
            ++row;
        panel->chooseRow (row);
        EXPECT_EQ (panel->getStatusLabel().getText(), "Lista para reproducir");
        // The length also tells the songs apart: 6 s is this one, 3 s would be the other file.
        EXPECT_NEAR (page.getSession().getEngineControl().getSongLength(), 6.0, 0.01);
        EXPECT_FALSE (page.getSession().getEngineControl().isPlaying());
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel->getThumbnail().getTotalLength() > 0.0 && panel->getThumbnail().isFullyLoaded(); }));
        testsupport::pumpMessages (200);

        // A click in the waveform moves the player.
        const auto wave = panel->getWaveArea();
        windowinput::clickAt (*panel, {wave.getX() + wave.getWidth() / 2, wave.getCentreY()});
        // The middle of a 6 s waveform is 3 s. One pixel is worth 6 / width seconds, so at a width
        // of 600 the tolerance is 0.01 + 0.05 = 0.06 s.
        EXPECT_NEAR (page.getSession().getEngineControl().getSongPosition(), 3.0, 6.0 / wave.getWidth() + 0.05);
        testsupport::pumpMessages (200);
        windowinput::saveScreenshot (page, "page-1120x670.png", juce::Colour (0xFF1B1B1D));

        ASSERT_TRUE (windowinput::resizeWindow (window, 1360, 780));
        testsupport::pumpMessages (200);
        EXPECT_EQ (panel->getBounds(), page.getLayout().libraryPanel);
        windowinput::saveScreenshot (page, "page-1360x780.png", juce::Colour (0xFF1B1B1D));

        // "Canciones" hides the panel and gives its room to the kit.
        page.getSongsButton().triggerClick();
        // triggerClick() delivers the click through the message queue, so nothing has changed
        // until messages are pumped.
        testsupport::pumpMessages (50);
        EXPECT_FALSE (panel->isVisible());
        EXPECT_TRUE (page.getLayout().libraryArea.isEmpty());
        page.getSongsButton().triggerClick();
        testsupport::pumpMessages (50);
        EXPECT_TRUE (panel->isVisible());
    }

    // The page wrote the library when it closed; the next page reloads the song.
    {
        // No window, size or message pumping here: constructing the page has to be enough to
        // restore the library and the song.
        PlayPage page;
        auto* panel = findPanel (page);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getLibrary().getTracks().size(), 2u);
        EXPECT_EQ (panel->getLibrary().getCurrentPath(), song.getFullPathName());
        EXPECT_NEAR (page.getSession().getEngineControl().getSongLength(), 6.0, 0.01);
        EXPECT_NEAR (page.getSession().getEngineControl().getSongPosition(), 3.0, 0.1);
    }

    // JUCE keeps only a pointer to the default look and feel, so it is cleared before the local
    // theme goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
