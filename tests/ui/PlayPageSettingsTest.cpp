/*
 * Builds a real PlayPage on a temporary data folder and compares the settings files with what the
 * page's controls, session and engine hold. Values go both ways: files written beforehand are read
 * while the page is constructed, and changes made through controls or the session are stored for a
 * later page to pick up. Destroying the page is itself a step under test, because that is when the
 * shutdown files are written. The folder object therefore has to outlive each page. Timer steps
 * are called by hand where status texts are checked, and EngineTestAccess reads the engine's
 * values directly, beside what the controls show.
 */
#include "../settings/SettingsTestSupport.h"
#include "core/SettingsFile.h"
#include "engine/AudioEngine.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"
#include "support/EngineTestAccess.h"
#include "theme/Palette.h"
#include "ui/PlayPage.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <sys/inotify.h>
 #include <unistd.h>
#endif

using namespace settingstest;

namespace
{
/** A data folder that does not exist yet, as on a first start. */
struct FirstStart
{
    // The three members initialise in this order and each needs the one before it, so they can't
    // be reordered. The random Uuid keeps runs and loop passes from sharing a folder.
    juce::File parent = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-play-page-" + juce::Uuid().toString());
    // One level below the parent, so tests can put presets and other files beside the data folder
    // without changing what is counted inside it. Neither level is created here; a test that
    // writes a file in advance has to create the folder first.
    juce::File folder = parent.getChildFile ("Ombrelux");
    settingstest::ScopedDataFolder scoped { folder };

    // The body runs before the members are destroyed, so the files go while the scoped data folder
    // is still in force. Deleting the parent also removes whatever a test put next to the data
    // folder.
    ~FirstStart() { parent.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
};
} // namespace

// Holds the page in a unique_ptr so that it can be destroyed in the middle of the test and the
// folder inspected afterwards.
TEST (PlayPageSettings, FirstStartKeepsDefaultsAndWritesNothing)
{
    FirstStart data;
    auto playPage = std::make_unique<PlayPage>();
    auto& engine = playPage->getSession().getEngine();

    // The volume is checked on the slider and in the engine, since a default shown on the page but
    // not passed on would otherwise go unnoticed.
    EXPECT_DOUBLE_EQ (playPage->getDrumVolumeSlider().getValue(), 0.35);
    EXPECT_FLOAT_EQ (EngineTestAccess (engine).masterVolume, 0.35f);
    EXPECT_TRUE (playPage->getPedalCC4Toggle().getToggleState());
    EXPECT_TRUE (EngineTestAccess (engine).hiHatCC4);
    EXPECT_TRUE (playPage->getSession().getTransport().getSettings() == PracticeSettings());
    // The reference view, wherever the reference kit's images are available.
    EXPECT_EQ (playPage->isReferenceViewShown(), playPage->isReferenceKitAvailable());
    EXPECT_EQ (playPage->getSession().getKitKey(), "");

    // An independent mix that no page has touched gives the expected defaults. Both sides go
    // through captureMix, so they are compared in the same form.
    TestMix defaults;
    EXPECT_EQ (presets::captureMix (EngineControl (engine).mix()), presets::captureMix (defaults.values()));

    // Running writes nothing either; with no device the status lines say so.
    playPage->timerCallback();
    // Has to come before the page is destroyed, because the shutdown creates the folder and its
    // files.
    EXPECT_FALSE (data.folder.exists());
    if (! playPage->getSnapshot().deviceOpen)
    {
        EXPECT_EQ (playPage->getAudioDeviceLine().getText(), "Sin salida de audio");
        EXPECT_EQ (playPage->getStatisticsLine().getText(), "Sin audio");
    }

    // Leaving writes the four files of the shutdown, and only those.
    playPage.reset();
    EXPECT_TRUE (data.file (appdata::libraryFile).existsAsFile());
    EXPECT_TRUE (data.file (appdata::practiceFile).existsAsFile());
    EXPECT_TRUE (data.file (appdata::mixerFile).existsAsFile());
    EXPECT_TRUE (data.file (appdata::audioFile).existsAsFile());
    EXPECT_FALSE (data.file (appdata::viewModeFile).exists());
    // Directories count too, so a leftover temporary file, a backup or a subfolder would raise the
    // total above 4.
    EXPECT_EQ (data.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
}

// A damaged settings file stops nothing: the page starts with the defaults and its status
// line names the file, moved aside, in the warning colour.
TEST (PlayPageSettings, ADamagedFileIsNamedOnTheStatusLine)
{
    FirstStart data;
    ASSERT_TRUE (data.folder.createDirectory());
    // The root carries a readable volume of 0.8, followed by 60000 opening tags that are never
    // closed. The file is thus both malformed and very deeply nested.
    std::string nested = "<DEVICESETUP master=\"0.8\">";
    for (int i = 0; i < 60000; ++i)
        nested += "<a>";
    ASSERT_TRUE (data.file (appdata::audioFile).replaceWithText (juce::String (nested)));

    PlayPage playPage;
    // 0.35 and not 0.8: nothing is taken from the part of the file that comes before the damage.
    EXPECT_DOUBLE_EQ (playPage.getDrumVolumeSlider().getValue(), 0.35);
    playPage.timerCallback();
    EXPECT_EQ (playPage.getStatusLine().getText(), juce::String::fromUTF8 ("audio-v4.xml dañado: apartado como .bak"));
    EXPECT_TRUE (playPage.getStatusLine().getTooltip().contains ("se usan los valores por defecto"));
    EXPECT_EQ (playPage.getStatusLine().findColour (juce::Label::textColourId), juce::Colour (studio::palette::red));
    EXPECT_TRUE (settings::backupFileFor (data.file (appdata::audioFile)).existsAsFile());

    // Told once.
    playPage.getStatusLine().setText ("otra cosa", juce::dontSendNotification);
    // The marker text set above makes a repeat visible: if this second timer step reported the
    // damage again, it would overwrite the marker.
    playPage.timerCallback();
    EXPECT_EQ (playPage.getStatusLine().getText(), "otra cosa");
}

TEST (PlayPageSettings, DrumVolumePedalModeAndMixComeBack)
{
    FirstStart data;
    {
        // The inner block destroys this page, and so runs its shutdown save, before the second
        // page reads the files.
        PlayPage playPage;
        // A synchronous notification runs the slider's listeners inside setValue, so the engine
        // can be checked on the next line without a message loop.
        playPage.getDrumVolumeSlider().setValue (0.8, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (EngineTestAccess (playPage.getSession().getEngine()).masterVolume, 0.8f);

        // A click on "Pedal CC4" sets the engine flag and stores the switch at once.
        playPage.getPedalCC4Toggle().setToggleState (false, juce::sendNotificationSync);
        EXPECT_FALSE (EngineTestAccess (playPage.getSession().getEngine()).hiHatCC4);
        // Read while the page is still alive, which shows that the click stored the switch and not
        // the save at shutdown.
        const auto audio = juce::parseXML (data.file (appdata::audioFile));
        ASSERT_NE (audio, nullptr);
        EXPECT_EQ (audio->getStringAttribute ("hiHatCC4"), "0");

        auto& mix = playPage.getSession().getMix();
        mix.set (piece::snare, strip::gain, 0.5f);
        // This is a copy, so changing cyHard has no effect on the mix until setCymbal hands it
        // back.
        auto crash2 = mix.getCymbal (1);
        crash2.cyHard = 99;
        mix.setCymbal (1, crash2);
    }

    // The first page is gone and this one has its own session and engine, so the values below can
    // only have come through the files.
    PlayPage again;
    EXPECT_DOUBLE_EQ (again.getDrumVolumeSlider().getValue(), 0.8);
    EXPECT_FLOAT_EQ (EngineTestAccess (again.getSession().getEngine()).masterVolume, 0.8f);
    EXPECT_FALSE (again.getPedalCC4Toggle().getToggleState());
    EXPECT_FALSE (EngineTestAccess (again.getSession().getEngine()).hiHatCC4);
    EXPECT_FLOAT_EQ (EngineTestAccess (again.getSession().getEngine()).channels[piece::snare].gain, 0.5f);
    EXPECT_EQ (EngineTestAccess (again.getSession().getEngine()).cymbals[1].cyHard, 99);
}

TEST (PlayPageSettings, StoredValuesAreReadAtStart)
{
    FirstStart data;
    data.folder.createDirectory();
    // Only the volume is given, and it is out of range: 1.7 has to arrive as 1.0. The pedal switch
    // is left out, so the toggle is expected at its default, on.
    ASSERT_TRUE (data.file (appdata::audioFile).replaceWithText ("<DEVICESETUP master=\"1.7\"/>"));
    ASSERT_TRUE (data.file (appdata::viewModeFile).replaceWithText ("classic\n"));
    ASSERT_TRUE (data.file (appdata::practiceFile).replaceWithText ("<practice bpm=\"90\" signature=\"3\"/>"));
    // Two kits store different gains for channel 8. The kick has to end at 1.25; a result of 0.1
    // would mean that the other kit's entry had been applied.
    ASSERT_TRUE (data.file (appdata::mixerFile)
                     .replaceWithText ("<Mixer><Kit kit=\"\"><Channel id=\"8\" gain=\"1.25\" limiter=\"0\"/></Kit>"
                                       "<Kit kit=\"/other\"><Channel id=\"8\" gain=\"0.1\"/></Kit></Mixer>"));

    PlayPage playPage;
    EXPECT_DOUBLE_EQ (playPage.getDrumVolumeSlider().getValue(), 1.0);
    EXPECT_TRUE (playPage.getPedalCC4Toggle().getToggleState());
    EXPECT_FALSE (playPage.isReferenceViewShown());
    EXPECT_EQ (playPage.getSession().getTransport().getSettings().bpm, 90.0);
    EXPECT_EQ (playPage.getSession().getTransport().getSettings().signature, 3);
    EXPECT_FLOAT_EQ (EngineTestAccess (playPage.getSession().getEngine()).channels[piece::kick].gain, 1.25f);
    EXPECT_FALSE (EngineTestAccess (playPage.getSession().getEngine()).limiter);
}

TEST (PlayPageSettings, DrumVolumeIsClampedIntoItsRange)
{
    struct Case
    {
        const char* stored;
        double volume;
    };
    // Covers a value above the range, one below it and one inside, which has to pass unchanged.
    // Each pass makes its own folder and page, so no stored volume carries over to the next case.
    for (const auto c : { Case { "1.7", 1.0 }, Case { "-0.2", 0.0 }, Case { "0.6", 0.6 } })
    {
        FirstStart data;
        data.folder.createDirectory();
        ASSERT_TRUE (data.file (appdata::audioFile).replaceWithText ("<DEVICESETUP master=\"" + juce::String (c.stored) + "\"/>"));

        PlayPage playPage;
        EXPECT_DOUBLE_EQ (playPage.getDrumVolumeSlider().getValue(), c.volume) << c.stored;
        // The engine holds a float, so the expected double is narrowed first; 0.6 as a double and
        // as a float are not the same number. The streamed text names the failing case.
        EXPECT_FLOAT_EQ (EngineTestAccess (playPage.getSession().getEngine()).masterVolume, (float) c.volume) << c.stored;
    }
}

#if JUCE_LINUX
// The page stores the practice values, then the mix, then the device with the drum
// volume, each replaced whole; the order is seen as the files arrive in the folder.
TEST (PlayPageSettings, ExitSavesPracticeThenMixerThenAudio)
{
    FirstStart data;
    ASSERT_TRUE (data.folder.createDirectory());
    auto playPage = std::make_unique<PlayPage>();

    // Non-blocking, so that read returns -1 once the queued events are used up and the loop below
    // ends; a blocking descriptor would wait there forever.
    const int watch = inotify_init1 (IN_NONBLOCK);
    ASSERT_GE (watch, 0);
    // The folder has to exist before it can be watched, and the watch starts after the page is
    // built, so just the writes from here on are seen. The two flags cover a file written in place
    // and one renamed into place.
    ASSERT_GE (inotify_add_watch (watch, data.folder.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);

    playPage.reset();

    std::vector<juce::String> arrived;
    // The buffer is read through inotify_event pointers, so it needs that type's alignment, which
    // a plain char array does not promise.
    alignas (inotify_event) char buffer[8192];
    for (ssize_t n; (n = read (watch, buffer, sizeof (buffer))) > 0;)
        for (char* p = buffer; p < buffer + n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (p);
            const juce::String name (event->len > 0 ? event->name : "");
            // Other names, such as the library file, are skipped. Repeated events for the same
            // file in a row count once, but a file that came back after another would be listed
            // again and fail the comparison.
            if (name == appdata::practiceFile || name == appdata::mixerFile || name == appdata::audioFile)
                if (arrived.empty() || arrived.back() != name)
                    arrived.push_back (name);
            // Events vary in size: a fixed header followed by len bytes of name. Stepping by the
            // header size alone would land inside the name.
            p += sizeof (inotify_event) + event->len;
        }
    close (watch);

    EXPECT_EQ (arrived, (std::vector<juce::String> { appdata::practiceFile, appdata::mixerFile, appdata::audioFile }));
}
#endif

TEST (PlayPageSettings, PresetsFromTheMenuAndFromFiles)
{
    FirstStart data;
    PlayPage playPage;
    auto& engine = playPage.getSession().getEngine();
    EngineTestAccess inside (engine);
    // Gives the first cymbal a curve of its own, so that the check after the preset can show that
    // applying one leaves this value alone.
    auto crash1 = playPage.getSession().getMix().getCymbal (0);
    crash1.cyCurve = 1.2f;
    playPage.getSession().getMix().setCymbal (0, crash1);

    playPage.handlePresetsMenuResult (presets::heavyMetal);
    EXPECT_EQ (playPage.getStatusLine().getText(), "Preset aplicado");
    EXPECT_TRUE (inside.channels[piece::kick].compress);
    EXPECT_FLOAT_EQ (inside.cymbals[0].cyCurve, 1.2f);

    // Stored as the current kit's mix right away.
    TestMix stored;
    // Loads the file into a separate mix, so the comparison tests what is on disk and not the
    // engine against itself.
    MixerSettings::load (data.file (appdata::mixerFile), {}, stored.values());
    EXPECT_EQ (presets::captureMix (stored.values()), presets::captureMix (EngineControl (engine).mix()));

    // The .txt ending is deliberate: the page is expected to save under .json instead.
    const auto chosen = data.parent.getChildFile ("mine.txt");
    playPage.savePresetTo (chosen);
    EXPECT_EQ (playPage.getStatusLine().getText(), "Preset OK");
    EXPECT_TRUE (chosen.withFileExtension ("json").existsAsFile());

    // Turns the kick's compressor off again, so that loading the saved preset has a visible change
    // to make.
    playPage.handlePresetsMenuResult (presets::naturalAcoustic);
    EXPECT_FALSE (inside.channels[piece::kick].compress);
    EXPECT_FLOAT_EQ (inside.channels[piece::crash1].gain, 1.0f);

    playPage.loadPresetFrom (chosen.withFileExtension ("json"));
    EXPECT_EQ (playPage.getStatusLine().getText(), "Preset OK");
    EXPECT_TRUE (inside.channels[piece::kick].compress);

    // Rejected: nothing changes, nothing is stored, the one error text.
    playPage.handlePresetsMenuResult (presets::naturalAcoustic);
    // The natural preset is active here while the bad file derives from the heavy metal one, so
    // accepting it would alter the mix and show up below.
    const auto mixBefore = presets::captureMix (EngineControl (engine).mix());
    const auto fileBefore = data.file (appdata::mixerFile).loadFileAsString();
    const auto bad = data.parent.getChildFile ("bad.json");
    // Only the version number differs from a file that loaded correctly, so the rejection can be
    // put down to that number.
    auto text = chosen.withFileExtension ("json").loadFileAsString().replace ("\"version\": 1", "\"version\": 2");
    ASSERT_TRUE (bad.replaceWithText (text));
    playPage.loadPresetFrom (bad);
    EXPECT_EQ (playPage.getStatusLine().getText(), "Error: preset invalido o no guardado");
    EXPECT_EQ (presets::captureMix (EngineControl (engine).mix()), mixBefore);
    EXPECT_EQ (data.file (appdata::mixerFile).loadFileAsString(), fileBefore);

    // The status line already shows the same error text, so it is cleared to prove that the next
    // load reports it anew.
    playPage.getStatusLine().setText ({}, juce::dontSendNotification);
    playPage.loadPresetFrom (data.parent.getChildFile ("missing.json"));
    EXPECT_EQ (playPage.getStatusLine().getText(), "Error: preset invalido o no guardado");

    // A save that cannot be written reports the same error.
    const auto blocker = data.parent.getChildFile ("blocker");
    // A regular file stands where the save needs a folder, so no path below it can be created.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    playPage.savePresetTo (blocker.getChildFile ("p.json"));
    EXPECT_EQ (playPage.getStatusLine().getText(), "Error: preset invalido o no guardado");

    // Dismissing the menu does nothing.
    playPage.getStatusLine().setText ("antes", juce::dontSendNotification);
    // JUCE popup menus return 0 when closed without a choice, so 0 can't be used as a preset's id.
    playPage.handlePresetsMenuResult (0);
    EXPECT_EQ (playPage.getStatusLine().getText(), "antes");
}
