#include "../settings/SettingsTestSupport.h"
#include "app/App.h"
#include "app/FitContent.h"
#include "engine/AudioEngine.h"
#include "practice/TakeFile.h"
#include "practice/TakeJournal.h"
#include "practice/TakeNames.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"
#include "support/TestSongs.h"
#include "theme/Theme.h"
#include "ui/PlayPage.h"
#include "WindowInput.h"
#include "ui/TakesPanel.h"
#include "ui/practice/PracticePage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
void shoot (juce::Component& c, const juce::String& name)
{
    // The scale of 1.0 keeps one image pixel per component unit, so a picture named 1001x603 shows
    // the layout at its true size.
    windowinput::keepScreenshot (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), name + ".png");
}

/** A take of minutes of steady eighth notes, written straight into the takes folder. */
void writeLongTake (const juce::File& file, double minutes)
{
    TakeInfo info;
    // Months count from 0 in juce::Time, so 10 is November: 3 November 2026, 09:15.
    info.startTime = juce::Time (2026, 10, 3, 9, 15, 0);
    info.songTitle = "Larga";
    info.bpm = 100;
    TakeFileWriter writer (info, file);
    // At 100 bpm a beat lasts 0.6 s and an eighth 0.3 s, which is 14400 frames at 48000 per
    // second.
    const std::int64_t step = 14400; // an eighth at 100 bpm
    // The division drops a last eighth that would not fit whole. Sixty minutes are 172800000
    // frames, which gives 12000 hits.
    const auto count = (std::int64_t) (minutes * 60.0 * 48000.0) / step;
    // Status 0x99 is a note-on on channel 10. The notes repeat every four eighths as 36, 42, 38,
    // 42.
    for (std::int64_t i = 0; i < count; ++i)
        writer.add (TakeEvent::midiMessage (i * step, 0x99, i % 4 == 0 ? 36 : (i % 4 == 2 ? 38 : 42), 90));
    // The end lies one eighth after the last hit, so the take lasts exactly count steps. A failed
    // assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE (writer.write (count * step));
}
} // namespace

// The whole road on the play page with a running device: a journal left by a crash is
// recovered at start, "Grabar" records what the module plays, the take is listed, played
// back and exported (with progress, cancelled), renamed and deleted.
TEST (TakesWindowJack, RecordListPlayExportOnThePlayPage)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    settingstest::TempDataFolder data;
    auto state = testjack::deviceSetup (output);
    ASSERT_TRUE (state.writeTo (data.file (appdata::audioFile)));

    // What a crash left: a journal with a few hits.
    const auto folder = takenames::takesFolder();
    {
        TakeInfo info;
        info.startTime = juce::Time (2026, 11, 24, 22, 0, 0);
        TakeJournalWriter journal (folder.getChildFile ("2026-12-24 22-00-00 Sin cancion.tkj"), info);
        for (int i = 0; i < 8; ++i)
            journal.push (TakeEvent::midiMessage (i * 24000, 0x99, 36, 100));
        journal.finish();
    }

    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        App::Window window;
        window.setResizeLimits (200, 200, 16384, 16384);
        window.setSize (1120, 670);
        window.setVisible (true);
        auto* content = dynamic_cast<tiskalon_window::FitContent*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        auto& page = content->getTabs().getPlayPage();
        auto& takes = page.getSession().getTakes();

        ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getStatusLine().getText().startsWith ("Toma recuperada: "); },
                                             10000))
            << page.getStatusLine().getText();
        EXPECT_EQ (page.getStatusLine().getText(), "Toma recuperada: 2026-12-24 22-00-00 Sin cancion");
        EXPECT_FALSE (folder.getChildFile ("2026-12-24 22-00-00 Sin cancion.tkj").exists());

        // A song plays; "Grabar": the button turns red and the module's notes go into the take.
        const auto song = data.folder.getChildFile (juce::String::fromUTF8 ("Canción.wav"));
        ASSERT_TRUE (testsongs::writeSong (song, 48000.0, 20.0, 2, testsongs::ramp));
        ASSERT_TRUE (page.loadSongFromLibrary (song));
        page.getTransport().playButton.onClick();
        ASSERT_TRUE (testsupport::pumpUntil (
            [&] { return page.getSession().getEngineControl().getSongPosition() > 0.5; }, 5000));
        page.getTransport().recordButton.onClick();
        EXPECT_TRUE (takes.isRecording());
        EXPECT_TRUE (page.getTransport().recordButton.getButtonText().contains ("Grabando"));
        for (int i = 0; i < 12; ++i)
        {
            page.getSession().getMidiInputHandler().handleMessage (juce::MidiMessage::noteOn (10, i % 2 == 0 ? 36 : 38, (juce::uint8) (60 + i)));
            testsupport::pumpMessages (40);
        }
        struct Size
        {
            int width, height;
        };
        for (const auto size : { Size { 1120, 670 }, Size { 1360, 780 }, Size { 1001, 603 } })
        {
            ASSERT_TRUE (windowinput::resizeWindow (window, size.width, size.height));
            testsupport::pumpMessages (150);
            shoot (*content, "takes-recording-" + juce::String (size.width) + "x" + juce::String (size.height));
            const auto& r = page.getLayout().transport;
            EXPECT_TRUE (r.area.contains (r.record)) << size.width;
            EXPECT_FALSE (r.record.intersects (r.position)) << size.width;
            EXPECT_GE (r.position.getWidth(), 120) << size.width;
        }
        page.getTransport().recordButton.onClick();
        EXPECT_FALSE (takes.isRecording());
        page.getTransport().stopButton.onClick();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getStatusLine().getText().startsWith ("Toma guardada: "); },
                                             10000))
            << page.getStatusLine().getText();

        // The list: the new take first, the recovered one, a long one and a damaged file. The
        // long one lasts an hour so that its export is still running when "Cancelar" is
        // clicked, however slowly a loaded machine's message thread gets there.
        writeLongTake (folder.getChildFile ("Larga.mid"), 60.0);
        folder.getChildFile ("roto.mid").replaceWithText ("esto no es MIDI");
        folder.getChildFile ("roto.mid").setLastModificationTime (juce::Time (2025, 0, 1, 0, 0, 0));
        page.openTakesWindow();
        ASSERT_NE (page.getTakesWindow(), nullptr);
        auto* panel = dynamic_cast<TakesPanel*> (page.getTakesWindow()->getContentComponent());
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return takes.getTakes().size() == 4; }, 10000));
        const auto& list = takes.getTakes();
        EXPECT_EQ (list[0].hits, 12);
        EXPECT_EQ (list[0].song, juce::String::fromUTF8 ("Canción"));
        EXPECT_TRUE (list[0].info.songPlaying);
        EXPECT_GT (list[0].info.songStart, 0.5);
        EXPECT_EQ (list[1].name, "2026-12-24 22-00-00 Sin cancion");
        EXPECT_EQ (list[1].hits, 8);
        EXPECT_EQ (list[2].name, "Larga");
        EXPECT_TRUE (list[3].damaged);
        panel->selectRow (0);
        testsupport::pumpMessages (100);
        shoot (*panel, "takes-list");

        // Playback: the take's hits reach the engine's queue for takes.
        const int before = EngineTestAccess (page.getSession().getEngine()).handledEvents.load();
        ASSERT_TRUE (takes.play (list[0]));
        EXPECT_TRUE (testsupport::pumpUntil (
            [&] { return EngineTestAccess (page.getSession().getEngine()).handledEvents.load() >= before + 12; }, 10000));
        // The take plays at its own tempo; one set on a page meanwhile is the one that stays.
        page.getTempoLoop().window.tempo.setValue (97.0, juce::sendNotificationSync);
        takes.stopPlayback();
        EXPECT_FALSE (takes.isPlaying());
        EXPECT_EQ (page.getSession().getEngineControl().getBpm(), 97);
        EXPECT_EQ (page.getTempoLoop().window.tempo.getValue(), 97.0);

        // The export of the new take (drums and song) from the program is the render
        // tiskalon-render makes of it.
        {
            const auto exported = data.folder.getChildFile ("nueva.wav");
            ASSERT_TRUE (takes.startExport (list[0], exported));
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! takes.isExporting(); }, 30000));
            EXPECT_TRUE (page.getStatusLine().getText().startsWith ("Toma exportada: ")) << page.getStatusLine().getText();
            const auto tool = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getParentDirectory()
                                  .getSiblingFile ("tools")
                                  .getChildFile ("tiskalon-render");
            const auto rendered = data.folder.getChildFile ("tool.wav");
            juce::ChildProcess render;
            ASSERT_TRUE (render.start (juce::StringArray { tool.getFullPathName(), "--midi", list[0].file.getFullPathName(),
                                                           "--out", rendered.getFullPathName() }));
            render.readAllProcessOutput();
            render.waitForProcessToFinish (60000);
            ASSERT_EQ (render.getExitCode(), 0u);
            juce::MemoryBlock a, b;
            ASSERT_TRUE (exported.loadFileAsData (a));
            ASSERT_TRUE (rendered.loadFileAsData (b));
            EXPECT_GT (a.getSize(), 1000u);
            EXPECT_TRUE (a == b) << "the export and tiskalon-render's file are byte-identical";
        }

        // Export the long take: progress shows, "Cancelar" stops it and leaves no file.
        const auto out = data.folder.getChildFile ("larga.wav");
        ASSERT_TRUE (takes.startExport (list[2], out));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return takes.exportProgressValue() > 0.15; }, 30000));
        panel->refresh();
        testsupport::pumpMessages (60);
        EXPECT_TRUE (panel->getCancelButton().isVisible());
        shoot (*panel, "takes-export-progress");
        panel->getCancelButton().onClick();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! takes.isExporting(); }, 30000));
        EXPECT_EQ (page.getStatusLine().getText(), "Exportacion cancelada");
        EXPECT_FALSE (out.exists());

        // The practice page: its "Grabar" records with the same recorder, its list shows the takes.
        page.getTakesWindow()->setVisible (false);
        auto& tabs = content->getTabs();
        tabs.showPlayTab (false);
        ASSERT_TRUE (windowinput::resizeWindow (window, 1360, 780));
        testsupport::pumpMessages (200);
        auto& practiceTakes = tabs.getPracticePage().getTakesPanel();
        EXPECT_TRUE (practiceTakes.isShowing());
        EXPECT_EQ (practiceTakes.list.getModel()->getNumRows(), 4);
        practiceTakes.recordButton.onClick();
        EXPECT_TRUE (takes.isRecording());
        testsupport::pumpMessages (300);
        EXPECT_TRUE (practiceTakes.recordButton.getButtonText().contains ("Grabando"));
        shoot (*content, "takes-practice-recording-1360x780");
        practiceTakes.recordButton.onClick();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return takes.getTakes().size() == 5; }, 10000));
        tabs.showPlayTab (true);
        testsupport::pumpMessages (100);

        // Rename and delete.
        ASSERT_TRUE (takes.rename (list[1], "Recuperada/buena"));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return folder.getChildFile ("Recuperada buena.mid").existsAsFile(); }, 5000));
        testsupport::pumpMessages (200);
        const auto listed = takes.getTakes();
        for (const auto& t : listed)
        {
            if (t.damaged)
            {
                EXPECT_TRUE (takes.remove (t));
            }
        }
        testsupport::pumpMessages (300);
        EXPECT_EQ (takes.getTakes().size(), 4u);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
