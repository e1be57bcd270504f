#include "core/SettingsFile.h"
#include "core/SettingsWriter.h"
#include "kits/KitDiscovery.h"
#include "settings/MixerSettings.h"
#include "settings/PracticeSettings.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace settingstest;

namespace
{
/** The writer running for one test, with every write slowed so that a save is surely
    still waiting when the test looks; finished (everything written) at the end. */
struct RunningWriter
{
    explicit RunningWriter (int delayMs)
    {
        settingswriter::setWriteDelayForTesting (delayMs);
        settingswriter::start();
    }
    ~RunningWriter()
    {
        settingswriter::finish();
        settingswriter::setWriteDelayForTesting (0);
    }
};

juce::String onDisk (const juce::File& f)
{
    return f.loadFileAsString();
}
} // namespace

TEST (SettingsWriter, SavesAreQueuedReadBackAtOnceAndTheNewestOfEachFileIsWritten)
{
    TempDataFolder data;
    const auto practice = data.file (appdata::practiceFile);
    const auto lastKit = data.file (appdata::lastKitFile);
    {
        RunningWriter writer (300);
        PracticeSettings p;
        for (int bpm = 60; bpm <= 140; bpm += 20)
        {
            p.bpm = bpm;
            ASSERT_TRUE (p.save (practice));
        }
        ASSERT_TRUE (settings::replaceFileAtomically (lastKit, "/kits/uno"));
        ASSERT_TRUE (settings::replaceFileAtomically (lastKit, juce::String::fromUTF8 ("/kits/cami\xc3\xb3n")));

        // Nothing is on disk yet, but every reader sees the last save.
        EXPECT_FALSE (lastKit.existsAsFile());
        EXPECT_EQ (PracticeSettings::read (practice)->bpm, 140);
        EXPECT_EQ (kits::readLastKitText(), juce::String::fromUTF8 ("/kits/cami\xc3\xb3n"));
        EXPECT_EQ (settings::savedSize (lastKit), (juce::int64) strlen ("/kits/cami\xc3\xb3n"));

        settingswriter::flush();
        EXPECT_EQ (PracticeSettings::read (practice)->bpm, 140);
        EXPECT_EQ (onDisk (lastKit), juce::String::fromUTF8 ("/kits/cami\xc3\xb3n"));
        EXPECT_FALSE (settingswriter::waitingContent (lastKit).has_value());

        p.bpm = 77;
        ASSERT_TRUE (p.save (practice));
    } // finish writes what still waits
    EXPECT_FALSE (settingswriter::isRunning());
    EXPECT_EQ (PracticeSettings::read (practice)->bpm, 77);
    EXPECT_TRUE (onDisk (practice).contains ("bpm=\"77.0\""));

    // Only the files themselves are left: no temporary file of a write.
    EXPECT_EQ (data.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (data.folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST (SettingsWriter, AnUnreadableFileIsKeptAsBakWhereItIsWritten)
{
    TempDataFolder data;
    const auto practice = data.file (appdata::practiceFile);
    const auto mixer = data.file (appdata::mixerFile);
    const juce::String damaged = "<practice bpm=\"90\">\r\n  <cut";
    ASSERT_TRUE (practice.replaceWithText (damaged));
    ASSERT_TRUE (mixer.replaceWithText ("<NotAMixer/>"));
    {
        RunningWriter writer (100);
        PracticeSettings p;
        p.bpm = 101;
        ASSERT_TRUE (p.save (practice));
        TestMix mix;
        ASSERT_TRUE (MixerSettings::save (mixer, "/kits/a", mix.values()));
        p.bpm = 102; // a second save of the damaged file before the first is written
        ASSERT_TRUE (p.save (practice));
    }
    EXPECT_EQ (onDisk (settings::backupFileFor (practice)), damaged);
    EXPECT_EQ (onDisk (settings::backupFileFor (mixer)), "<NotAMixer/>");
    EXPECT_EQ (PracticeSettings::read (practice)->bpm, 102);
    EXPECT_TRUE (onDisk (mixer).contains ("kit=\"/kits/a\""));

    // A readable file gets no copy; without the writer a save is on disk when it returns.
    settings::backupFileFor (practice).deleteFile();
    PracticeSettings p;
    p.bpm = 103;
    ASSERT_TRUE (p.save (practice));
    EXPECT_TRUE (onDisk (practice).contains ("bpm=\"103.0\""));
    EXPECT_FALSE (settings::backupFileFor (practice).exists());
}

TEST (SettingsWriter, KitRootsGrowThroughWaitingSaves)
{
    TempDataFolder data;
    const auto a = data.folder.getChildFile ("roots/a"), b = data.folder.getChildFile ("roots/b");
    ASSERT_TRUE (a.createDirectory().wasOk() && b.createDirectory().wasOk());
    {
        RunningWriter writer (200);
        // Each add reads the list the previous one saved, which is not on disk yet.
        EXPECT_TRUE (kits::addKitRoot (a));
        EXPECT_TRUE (kits::addKitRoot (b));
        EXPECT_FALSE (kits::addKitRoot (a));
    }
    const auto roots = kits::readKitRoots();
    ASSERT_EQ (roots.size(), 2u);
    EXPECT_EQ (roots[0], a);
    EXPECT_EQ (roots[1], b);
}

// Saves from two threads while the writer writes and readers look: each file ends with the
// last content its thread saved, and every read sees one whole save.
TEST (SettingsWriterThread, SavesAndReadsFromSeveralThreadsWhileItWrites)
{
    TempDataFolder data;
    const auto shared = data.file ("shared.txt");
    {
        RunningWriter writer (0);
        auto saver = [&] (const char* name)
        {
            const auto own = data.file (name);
            for (int i = 1; i <= 300; ++i)
            {
                settings::replaceFileAtomically (own, juce::String (name) + " " + juce::String (i));
                settings::replaceFileAtomically (shared, juce::String (name) + " " + juce::String (i));
            }
        };
        std::thread a (saver, "a.txt"), b (saver, "b.txt");
        for (int i = 0; i < 300; ++i)
        {
            const auto text = settings::loadText (shared);
            EXPECT_TRUE (text.isEmpty() || text.startsWith ("a.txt ") || text.startsWith ("b.txt ")) << text;
        }
        a.join();
        b.join();
    }
    EXPECT_EQ (onDisk (data.file ("a.txt")), "a.txt 300");
    EXPECT_EQ (onDisk (data.file ("b.txt")), "b.txt 300");
    EXPECT_TRUE (onDisk (shared).endsWith (" 300"));
}
