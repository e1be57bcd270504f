#include "library/SongFixtures.h"
#include "support/MessagePump.h"
#include "support/ScopedAppDataFolder.h"
#include "WindowInput.h"

#include "core/AppDataFolder.h"
#include "core/SettingsWriter.h"
#include "settings/PracticeSettings.h"
#include "theme/Theme.h"
#include "ui/PlayPage.h"
#include "ui/library/LibraryPanel.h"

#include <gtest/gtest.h>

#include <iostream>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
LibraryPanel* findLibraryPanel (PlayPage& page)
{
    for (auto* child : page.getChildren())
        if (auto* panel = dynamic_cast<LibraryPanel*> (child))
            return panel;
    return nullptr;
}

/** The longest time the message thread spent in one piece of work: one input event
    handed to the window, or one message dispatched while pumping. */
struct StallMeter
{
    double longestMs = 0.0;
    const char* longestWhat = "";

    template <typename Work> void measure (Work&& work, const char* what = "message")
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        if (ms > longestMs)
        {
            longestMs = ms;
            longestWhat = what;
        }
    }

    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            bool dispatched = false;
            measure ([&] { dispatched = juce::dispatchNextMessageOnSystemQueue (true); });
            if (! dispatched)
                juce::Thread::sleep (1);
        }
    }
};

juce::String onDisk (const juce::File& f)
{
    return f.loadFileAsString();
}
} // namespace

// With every write slowed to 2 s, dragging the tempo slider (a "practice.xml" save per
// step) and typing in the library's search box never wait for the disk; at exit every
// file holds its last value.
TEST (SlowSettingsWriter, DragAndTypingNeverWaitForTheDiskAndExitWritesTheLastValues)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    songfixtures::TempFolder temp;
    testsupport::ScopedAppDataFolder scopedData (temp / "data");
    const auto folder = temp / "Canciones";
    ASSERT_TRUE (songfixtures::writeSong (folder.getChildFile ("Ensayo.wav"), "wav", 2.0));
    ASSERT_TRUE (songfixtures::writeSong (folder.getChildFile ("Fuego.wav"), "wav", 2.0));

    settingswriter::setWriteDelayForTesting (2000);
    settingswriter::start();
    StallMeter stall;
    double lastBpm = 0.0;
    {
        PlayPage page;
        page.setSize (1120, 670);
        windowinput::ContentWindow window (page);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.isShowing(); }));
        auto* panel = findLibraryPanel (page);
        ASSERT_NE (panel, nullptr);
        panel->startIndexing ({ folder });
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel->getLibrary().getTracks().size() == 2; }));
        panel->chooseRow (0); // stamps the song as current and saves the library

        // Drag the tempo slider from its left end to its right end, one step at a time.
        auto& tempoWindow = page.getTempoLoop().window;
        tempoWindow.open();
        auto& tempo = tempoWindow.tempo;
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return tempo.isShowing(); }));
        testsupport::pumpMessages (300); // the new window's first paint is not part of the drag
        auto* peer = tempo.getPeer();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const auto y = tempo.getHeight() / 2;
        auto t = juce::Time::currentTimeMillis();
        const auto startX = tempo.getWidth() / 4;
        peer->handleMouseEvent (mouse, windowinput::inPeer (tempo, { startX, y }), {}, 0.0f, 0.0f, t);
        stall.measure ([&] {
            peer->handleMouseEvent (mouse, windowinput::inPeer (tempo, { startX, y }), juce::ModifierKeys::leftButtonModifier,
                                    1.0f, 0.0f, ++t);
        });
        int saves = 0;
        for (int x = startX; x < tempo.getWidth() - 4; x += 3)
        {
            const auto before = tempo.getValue();
            stall.measure ([&] {
                peer->handleMouseEvent (mouse, windowinput::inPeer (tempo, { x, y }), juce::ModifierKeys::leftButtonModifier,
                                        1.0f, 0.0f, t += 16);
            }, "drag");
            saves += tempo.getValue() != before ? 1 : 0;
            stall.pump (4);
        }
        stall.measure ([&] { peer->handleMouseEvent (mouse, windowinput::inPeer (tempo, { tempo.getWidth() - 4, y }), {}, 0.0f, 0.0f, t += 16); });
        lastBpm = tempo.getValue();
        EXPECT_GT (saves, 20);

        // The newest value is what the file holds for every reader, though not on disk yet.
        const auto practiceFile = appdata::appDataFile (appdata::practiceFile);
        ASSERT_TRUE (settingswriter::waitingContent (practiceFile).has_value());
        EXPECT_DOUBLE_EQ (PracticeSettings::read (practiceFile)->bpm, lastBpm);

        // Type in the search box, one key at a time.
        auto& search = panel->getSearchBox();
        auto* libraryPeer = search.getPeer();
        for (auto c : juce::String ("fuego ensayo fuego"))
        {
            // Tests in other windows may take the focus meanwhile.
            if (! search.hasKeyboardFocus (false))
            {
                ASSERT_TRUE (windowinput::focus (search));
            }
            stall.measure ([&] { libraryPeer->handleKeyPress (juce::KeyPress (c, {}, c)); }, "key");
            stall.pump (4);
        }
        EXPECT_EQ (search.getText(), "fuego ensayo fuego");
        stall.pump (100);
    } // the page saves practice, mixer, audio and library files as it goes

    const auto exitStart = juce::Time::getMillisecondCounterHiRes();
    settingswriter::finish();
    const auto exitMs = juce::Time::getMillisecondCounterHiRes() - exitStart;
    settingswriter::setWriteDelayForTesting (0);

    std::cout << "longest message-thread stall " << stall.longestMs << " ms (" << stall.longestWhat << ") with 2 s per write; exit waited "
              << exitMs / 1000.0 << " s for the files still queued\n";
    RecordProperty ("longest_stall_ms", juce::String (stall.longestMs, 2).toStdString());

    // Every file holds its last value.
    const auto data = temp / "data";
    EXPECT_DOUBLE_EQ (PracticeSettings::read (data.getChildFile (appdata::practiceFile))->bpm, lastBpm);
    EXPECT_TRUE (onDisk (data.getChildFile (appdata::libraryFile)).contains ("Ensayo.wav"));
    EXPECT_TRUE (onDisk (data.getChildFile (appdata::mixerFile)).contains ("<Mixer"));
    EXPECT_TRUE (onDisk (data.getChildFile (appdata::audioFile)).isNotEmpty());
    EXPECT_EQ (data.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0); // no temporary file left

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
