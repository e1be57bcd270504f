/*
 * Drives the practice page in a real desktop window without playing a note: the tests build beat,
 * hit and song-clock events by hand, pass them to the page in time order of the music, and compare
 * the resulting figures with values worked out from the offsets they used. A scoped data folder
 * stands under each test, so what one window stores can be read back by the next window opened in
 * the same test. The window helper supplies the look-and-feel, the page and its pictures. Charts,
 * takes and settings are loaded or written in the background, so the tests pump messages until a
 * condition holds before they read such results.
 */
#include "app/FitContent.h"
#include "app/StudioTabs.h"
#include "core/AppDataFolder.h"
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "engine/SongFolder.h"
#include "settings/PracticeSettings.h"
#include "support/ChartSongFolder.h"
#include "support/ScopedAppDataFolder.h"
#include "tests/support/MessagePump.h"
#include "theme/Theme.h"
#include "ui/PlayPage.h"
#include "ui/PlayPage.h"
#include "ui/TakesPanel.h"
#include "ui/TakesPanel.h"

#include "WindowInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// The "Practicar" page on a real window, empty and after a take fed as engine events. With
// TISKALON_SCREENSHOTS set to a folder, the pictures are written there to be looked at.
namespace
{
// Declare this before any window in a test: locals are destroyed in reverse order, so the windows
// that use the folder are gone before it is deleted.
struct ScopedPracticeData
{
    // The Uuid keeps two test processes running at once from sharing a folder. The member must
    // stay above `scoped`, whose initializer reads it.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tiskalon-practice-page-" + juce::Uuid().toString(), "", false);
    testsupport::ScopedAppDataFolder scoped { dir };
    ~ScopedPracticeData() { dir.deleteRecursively(); }
};

// One main window with its own theme, opened on the tab next to the play tab. Every new instance
// is a new start of the interface, which is how the tests check that something was stored and not
// merely remembered by a page.
struct PracticeOnScreen
{
    PracticeOnScreen (int width, int height)
    {
        // The theme is set before the content is made, so that components that read colours or
        // fonts while being constructed already get the right ones.
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        content = std::make_unique<tiskalon_window::FitContent>();
        content->setSize (width, height);
        content->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        content->setVisible (true);
        tabs().showPlayTab (false);
        // Gives the new window time to handle its first layout and paint messages before a test
        // looks at it.
        testsupport::pumpMessages (150);
    }
    ~PracticeOnScreen()
    {
        // The order matters: the components go while the theme they draw with is still the
        // default, and the default is reset before the theme itself is destroyed with the members.
        content = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    StudioTabs& tabs() { return content->getTabs(); }
    PracticePage& page() { return tabs().getPracticePage(); }
    juce::Image snapshot()
    {
        // Events change the page's data at once, but what it shows may follow on a timer or an
        // asynchronous repaint, so messages run for a moment before the picture is taken.
        page().repaint();
        testsupport::pumpMessages (80);
        // Scale 1.0 gives one pixel per logical unit, so the picture has the size the test asked
        // for whatever the display's scaling.
        return content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
    }

    /** Bars of 4/4 at 120 BPM as the engine reports them: kick on 1 and 3 early, snare on 2
        and 4 late, hi-hat eighths; bars 2 and 3 of every 4 without the click. */
    void playTake (int bars)
    {
        const double rate = tabs().getPlayPage().getSession().getEngine().getSampleRate();
        // At 120 BPM a beat lasts half a second: 24000 frames at a rate of 48000.
        const double beatFrames = rate * 0.5;
        // The fixed seed gives the same jitter in each run, so the means the tests check do not
        // vary from one run to the next.
        juce::Random random (7);
        // The loop runs one beat past the last bar. That extra downbeat closes the last bar and
        // brings no hits: 16 bars give 65 beats but hits on only 64 of them.
        for (int b = 0; b <= bars * 4; ++b)
        {
            EngineEvent beat;
            beat.kind = EngineEvent::Kind::beat;
            // The offset of 100000 leaves room in front of the first beat, whose kick comes early
            // and would otherwise get a negative frame.
            beat.frame = 100000 + (std::int64_t) std::llround (b * beatFrames);
            beat.beat = b % 4;
            beat.beatsPerBar = 4;
            beat.bpm = 120.0f;
            // Integer division gives the bar, and the bar modulo 4 its place in the pattern. Beat
            // 7 is in bar 1 and has the click, beats 8 to 15 are in bars 2 and 3 and are silent,
            // and beat 16 is in bar 4, where the click returns.
            beat.audible = (b / 4) % 4 < 2;
            page().handleEngineEvent (beat);
            if (b == bars * 4)
                break;
            const bool silent = ! beat.audible;
            // Places a hit `ms` from the beat just reported. A negative value gives a frame before
            // that beat although the event arrives after it, so the page has to measure by frames
            // and not by order of arrival.
            const auto hit = [&] (int piece, double ms, int velocity) {
                EngineEvent e;
                e.kind = EngineEvent::Kind::hit;
                e.piece = piece;
                e.velocity = velocity;
                e.frame = beat.frame + (std::int64_t) std::llround (ms * rate / 1000.0);
                page().handleEngineEvent (e);
            };
            const double drift = silent ? -6.0 : 0.0; // rushing without the click
            // Even beats are the kick and odd beats the snare, each with up to 3 ms of jitter
            // either way. A kick in a silent bar therefore lands around -8 - 6 = -14 ms, between
            // -17 and -11.
            hit (b % 2 == 0 ? 8 : 6, (b % 2 == 0 ? -8.0 : 12.0) + drift + random.nextFloat() * 6.0 - 3.0, 90 + random.nextInt (30));
            hit (2, drift + random.nextFloat() * 10.0 - 5.0, 70 + random.nextInt (20));
            // The off-beat eighth: half a second per beat times 500 is 250 ms, half a beat after
            // the hi-hat above.
            hit (2, drift + random.nextFloat() * 10.0 - 5.0 + (beatFrames / rate) * 500.0, 60 + random.nextInt (20));
        }
    }

    studio::Theme theme;
    std::unique_ptr<tiskalon_window::FitContent> content;
};
} // namespace

// The data folder is shared by the three sizes while each size gets a new window, so one take per
// size adds up to the three entries read back at the end.
TEST (PracticePageScreen, EmptyAndAfterATakeAtThreeSizes)
{
    ScopedPracticeData data;
    struct Size
    {
        int w, h;
    } sizes[] = { { 1120, 670 }, { 1360, 780 }, { 1003, 587 } };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (juce::String (s.w) + "x" + juce::String (s.h));
        PracticeOnScreen screen (s.w, s.h);
        const auto name = juce::String (s.w) + "x" + juce::String (s.h);
        windowinput::keepScreenshot (screen.snapshot(), "practice-empty-" + name + ".png");

        auto& page = screen.page();
        page.exercise.setSelectedId ((int) PracticePage::Exercise::clicIntermitente, juce::sendNotificationSync);
        page.startTake();
        EXPECT_EQ (page.startButton.getButtonText(), "Terminar");
        screen.playTake (16);
        const auto& take = page.getTake();
        // Each beat brings three hits, a kick or snare and two hi-hats, so 16 bars of 4 beats make
        // 192.
        ASSERT_EQ (take.getHits().size(), 16u * 4 * 3);
        // Half the kicks average -8 ms and the other half, in the silent bars, -14 ms, which makes
        // -11 overall. The tolerance of 1 ms covers what the jitter leaves in the mean.
        EXPECT_NEAR (take.pieceFigures (8).meanMs, -8.0 - 3.0, 1.0); // half the kicks rush by 6 ms
        // Two bars of every four are silent: 8 bars of 4 beats with 3 hits each, 96 in all.
        EXPECT_EQ (take.figures ([] (const practice::TimingHit& h) { return ! h.heard; }).hits, 16 * 3 * 2);
        windowinput::keepScreenshot (screen.snapshot(), "practice-take-" + name + ".png");

        page.finishTake();
        EXPECT_EQ (page.startButton.getButtonText(), "Empezar");
        // Another exercise chosen afterwards: the last take is still shown as it was played.
        page.exercise.setSelectedId ((int) PracticePage::Exercise::libre, juce::sendNotificationSync);
        EXPECT_NE (page.currentView().silent, nullptr);
        windowinput::keepScreenshot (screen.snapshot(), "practice-after-" + name + ".png");
        // Every control inside the page.
        for (auto* c : page.getChildren())
        {
            // Hidden controls are passed over, since bounds they are not shown at say nothing
            // about the layout.
            if (c->isVisible())
            {
                EXPECT_TRUE (page.getLocalBounds().contains (c->getBounds())) << c->getBounds().toString();
            }
        }
    }

    // The takes were kept: a new page reads them back.
    PracticeOnScreen again (1120, 670);
    again.page().flushHistory();
    EXPECT_EQ (again.page().getHistory().entries.size(), 3u);
    EXPECT_EQ (again.page().getHistory().entries.back().exercise, "Clic intermitente");
    ASSERT_TRUE (again.page().getHistory().entries.back().silent.has_value());
}

// The text is JSON cut off in the middle of an entry. It has to be on disk before the window
// opens, because the page reads its history when it is made. The copy must match the damaged text
// exactly, so that nothing the user had is lost when the page goes on with an empty history.
TEST (PracticePageScreen, DamagedHistoryIsKeptAsBakAndSaid)
{
    ScopedPracticeData data;
    const auto file = appdata::appDataFile (appdata::practiceHistoryFile);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("{\"takes\": [ {\"date\": ");
    PracticeOnScreen screen (1120, 670);
    EXPECT_TRUE (screen.page().getStatusText().contains ("historial"));
    EXPECT_EQ (file.getSiblingFile ("practice-history.json.bak").loadFileAsString(), "{\"takes\": [ {\"date\": ");
    EXPECT_TRUE (screen.page().getHistory().entries.empty());
}

namespace
{
// Ties an engine frame to a place in the song: at `frame` the song stands at `songSeconds` and
// moves on at `speed` song seconds per real second. A speed of 0 means it has stopped there.
EngineEvent chartClock (std::int64_t frame, double songSeconds, double speed)
{
    EngineEvent e;
    e.kind = EngineEvent::Kind::songClock;
    e.frame = frame;
    e.songSeconds = songSeconds;
    e.speed = speed;
    return e;
}
} // namespace

// With a song folder's chart: the lanes before, during and after a run fed as engine events
// (the song's clock and the hits), at three sizes.
TEST (PracticeChartScreen, LanesBeforeDuringAndAfterARunAtThreeSizes)
{
    ScopedPracticeData data;
    testsongs::TempFolder songs;
    const auto song = chartsongfolder::groove (8);
    const auto entry = chartsongfolder::write (songs.file ("Prueba"), song, 18.0);

    struct Size
    {
        int w, h;
    } sizes[] = { { 1120, 670 }, { 1360, 780 }, { 1003, 587 } };
    for (const auto& s : sizes)
    {
        const auto name = juce::String (s.w) + "x" + juce::String (s.h);
        SCOPED_TRACE (name);
        PracticeOnScreen screen (s.w, s.h);
        auto& page = screen.page();
        EXPECT_FALSE (page.showsChart());
        ASSERT_TRUE (screen.tabs().getPlayPage().loadSongFromLibrary (entry));
        // The chart is read after the song load has returned, so both conditions are awaited: a
        // chart is shown and no reading is still under way.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.showsChart() && ! page.isChartPending(); }, 5000));
        ASSERT_TRUE (page.difficulty.isVisible());
        EXPECT_EQ (page.difficulty.getText(), "Experto");
        EXPECT_TRUE (page.getLanes().isVisible());
        EXPECT_TRUE (page.getLanes().getBounds().intersects (page.getLocalBounds()));
        const auto* chart = page.getLiveChart().getFullChart();
        ASSERT_NE (chart, nullptr);
        const auto markers = std::count_if (song.notes.begin(), song.notes.end(), [] (const auto& n) { return n.note >= 110; });
        ASSERT_EQ (chart->notes.size(), song.notes.size() - (size_t) markers); // the tom markers are no notes
        windowinput::keepScreenshot (screen.snapshot(), "chart-before-" + name + ".png");

        // A run: the song plays from 0 at 0.75; every note played, 12 ms late at the kick and
        // 8 ms early elsewhere, but the 5th, and one extra stroke; "now" is at 11 song seconds, in the second section.
        page.startTake();
        const double rate = screen.tabs().getPlayPage().getSession().getEngineControl().getSampleRate();
        const double speed = 0.75, now = 11.0;
        const auto nowFrame = screen.tabs().getPlayPage().getSession().getEngineControl().framesRendered();
        // The run is set in the past so that the engine's real clock already stands at song second
        // 11. At 0.75 those 11 seconds take 14.67 real seconds, or 704000 frames at 48000.
        // `frameAt (now)` thus comes back to `nowFrame`, where the song is stopped later.
        const auto start = nowFrame - (std::int64_t) std::llround (now / speed * rate);
        page.handleEngineEvent (chartClock (start, 0.0, speed));
        const auto frameAt = [&] (double t) { return start + (std::int64_t) std::llround (t / speed * rate); };
        int played = 0, notesBefore = 0;
        for (size_t i = 0; i < chart->notes.size(); ++i)
        {
            const auto& n = chart->notes[i];
            // Leaving the loop here relies on the chart's notes being in order of time.
            if (n.seconds > now + 0.5)
                break;
            // Counts the note left out as well, so at the end the notes reached are the ones
            // played plus the one missed.
            notesBefore += n.seconds <= now ? 1 : 0;
            if (i == 4 || n.seconds > now)
                continue;
            EngineEvent hit;
            hit.kind = EngineEvent::Kind::hit;
            hit.piece = n.piece;
            hit.velocity = 100;
            // The offset is in song seconds and passes through `frameAt`, which divides by the
            // speed: 0.012 at 0.75 puts the stroke 16 ms of real time after the kick.
            hit.frame = frameAt (n.seconds + (n.piece == piece::kick ? 0.012 : -0.008));
            page.handleEngineEvent (hit);
            ++played;
            if (i == 10)
            {
                // The same event is sent again as a ride stroke 0.2 song seconds later. It is not
                // added to `played`, because it should match no note and count only as extra.
                hit.piece = piece::ride;
                hit.frame = frameAt (n.seconds + 0.2);
                page.handleEngineEvent (hit);
            }
        }
        // The figures follow on the page's next refresh.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getChartPanel().all.hit == played; }, 5000));
        windowinput::keepScreenshot (screen.snapshot(), "chart-during-" + name + ".png");
        const auto& during = page.getChartPanel().all;
        EXPECT_EQ (during.missed, 1);
        EXPECT_EQ (during.extra, 1);

        // The song stops, then "Terminar": the lanes keep the pass's marks to look back at.
        page.handleEngineEvent (chartClock (frameAt (now), now, 0.0));
        page.finishTake();
        const auto& after = page.getChartPanel().all;
        EXPECT_EQ (after.hit, played);
        EXPECT_EQ (after.missed, 1);
        EXPECT_EQ (after.extra, 1);
        EXPECT_EQ (after.notes, notesBefore); // the notes the song never reached are left out
        EXPECT_FALSE (page.getChartPanel().pieces.empty());
        EXPECT_GE (page.getChartPanel().sections.size(), 2u);
        EXPECT_TRUE (page.getStatusText().contains ("falladas")) << page.getStatusText();
        windowinput::keepScreenshot (screen.snapshot(), "chart-after-" + name + ".png");

        for (auto* c : page.getChildren())
            if (c->isVisible())
            {
                EXPECT_TRUE (page.getLocalBounds().contains (c->getBounds())) << c->getBounds().toString();
            }
    }
}

// The folder is written whole and only then is its chart overwritten, so the audio stays good and
// the song's length can show that the load did not suffer from the chart.
TEST (PracticeChartScreen, ABrokenChartSaysSoAndTheSongStillLoads)
{
    ScopedPracticeData data;
    testsongs::TempFolder songs;
    const auto entry = chartsongfolder::write (songs.file ("Rota"), chartsongfolder::groove (2), 4.0);
    entry.getSiblingFile ("notes.mid").replaceWithText ("MThd esto no es un MIDI");
    PracticeOnScreen screen (1120, 670);
    auto& page = screen.page();
    ASSERT_TRUE (screen.tabs().getPlayPage().loadSongFromLibrary (entry));
    // The song is compared too, because "not pending" alone could already be true before the
    // reading of this chart has begun. Waiting for `showsChart` would not do, as it stays false
    // here.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getChartSong() == entry && ! page.isChartPending(); }, 5000));
    EXPECT_FALSE (page.showsChart());
    EXPECT_FALSE (page.getLanes().isVisible());
    EXPECT_TRUE (page.getStatusText().contains ("no se pudo leer")) << page.getStatusText();
    EXPECT_GT (screen.tabs().getPlayPage().getSongLength(), 3.9);
    windowinput::keepScreenshot (screen.snapshot(), "chart-broken-1120x670.png");
}

// The muting is held by free functions of `songfolder`, outside any window, so it outlives the
// first screen. The test therefore checks three places separately: the toggle, that shared state
// and the settings file.
TEST (PracticeChartScreen, SinBateriaShowsForDrumStemsMutesThemAndIsKept)
{
    ScopedPracticeData data;
    testsongs::TempFolder songs;
    const auto withDrums = chartsongfolder::write (songs.file ("ConBateria"), chartsongfolder::groove (2), 4.0, true);
    const auto withoutDrums = chartsongfolder::write (songs.file ("SinPistas"), chartsongfolder::groove (2), 4.0);
    {
        PracticeOnScreen screen (1120, 670);
        auto& play = screen.tabs().getPlayPage();
        auto& toggle = play.getTempoLoop().window.drumStemsToggle;
        EXPECT_FALSE (toggle.isVisible());
        ASSERT_TRUE (play.loadSongFromLibrary (withDrums));
        EXPECT_TRUE (toggle.isVisible());
        EXPECT_FALSE (songfolder::areDrumStemsMuted());
        toggle.triggerClick();
        // JUCE's `triggerClick` only posts the click; the toggle changes when the message is
        // handled.
        testsupport::pumpMessages (50);
        play.getTempoLoop().window.open();
        testsupport::pumpMessages (50);
        windowinput::saveScreenshot (play.getTempoLoop().window.getContent(), "tempo-sin-bateria.png", juce::Colours::black);
        EXPECT_TRUE (songfolder::areDrumStemsMuted());
        ASSERT_TRUE (play.loadSongFromLibrary (withoutDrums));
        EXPECT_FALSE (toggle.isVisible()); // nothing to leave out
        EXPECT_TRUE (songfolder::areDrumStemsMuted()); // the choice stays for the next folder with drums
        // The file is written in the background, so the writer has to finish before the test reads
        // the settings below.
        PracticePage::flushHistory(); // the settings writer
    }
    const auto stored = PracticeSettings::read (appdata::appDataFile (appdata::practiceFile));
    ASSERT_TRUE (stored.has_value());
    // Clearing the shared state after this check is what gives the second start its meaning: a
    // mute found there can only have come from the file.
    EXPECT_TRUE (stored->drumStemsMuted);

    // A new start reads it back and mutes the drum stems again.
    songfolder::setDrumStemsMuted (false);
    {
        PracticeOnScreen screen (1120, 670);
        EXPECT_TRUE (screen.tabs().getPlayPage().getTempoLoop().window.drumStemsToggle.getToggleState());
        EXPECT_TRUE (songfolder::areDrumStemsMuted());
    }
    // Put back to unmuted, so that tests run later in the same process do not inherit the choice.
    songfolder::setDrumStemsMuted (false);
}

// Runs along a chart are kept per song and difficulty: "Progreso" shows the song's runs at the
// chosen difficulty, and a take recorded along a run keeps its chart score, which the takes
// list shows instead of the click's figures.
TEST (PracticeChartScreen, RunsShowInProgresoAndATakeAlongOneKeepsItsScore)
{
    ScopedPracticeData data;
    testsongs::TempFolder songs;
    const auto song = chartsongfolder::groove (8);
    const auto entry = chartsongfolder::write (songs.file ("Progreso"), song, 18.0);

    struct Size
    {
        int w, h;
    } sizes[] = { { 1120, 670 }, { 1360, 780 }, { 1003, 587 } };
    // Each size adds three runs to the same data folder, so the new windows should find 0, 3 and 6
    // runs.
    int runsBefore = 0;
    for (const auto& s : sizes)
    {
        const auto name = juce::String (s.w) + "x" + juce::String (s.h);
        SCOPED_TRACE (name);
        PracticeOnScreen screen (s.w, s.h);
        auto& page = screen.page();
        auto& play = screen.tabs().getPlayPage();
        ASSERT_TRUE (play.loadSongFromLibrary (entry));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.showsChart() && ! page.isChartPending(); }, 5000));
        EXPECT_EQ ((int) page.currentView().progress->size(), runsBefore) << "the runs kept before, read back";
        const auto* chart = page.getLiveChart().getFullChart();
        ASSERT_NE (chart, nullptr);

        // A run from the song's start to `until` seconds: every `skip`th note left unplayed, the
        // others `lateMs` late.
        const double rate = play.getSession().getEngineControl().getSampleRate();
        // Speed is 1, so song seconds and real seconds are the same, and the run is set in the
        // past so that the engine's clock now stands at `until`. The recording, when asked for,
        // starts before the run and stops while the run still goes.
        auto run = [&] (double until, int skip, double lateMs, bool recordTake)
        {
            auto* takes = &play.getSession().getTakes();
            if (recordTake)
                takes->toggleRecording();
            page.startTake();
            const auto start = play.getSession().getEngineControl().framesRendered() - (std::int64_t) std::llround (until * rate);
            const auto frameAt = [&] (double t) { return start + (std::int64_t) std::llround (t * rate); };
            page.handleEngineEvent (chartClock (start, 0.0, 1.0));
            for (size_t i = 0; i < chart->notes.size() && chart->notes[i].seconds <= until; ++i)
            {
                // The test for `skip > 0` comes first because 0 means no note is left out, and a
                // modulo by 0 is undefined.
                if (skip > 0 && i % (size_t) skip == 0)
                    continue;
                EngineEvent hit;
                hit.kind = EngineEvent::Kind::hit;
                hit.piece = chart->notes[i].piece;
                hit.velocity = 100;
                // The spread grows with `skip`. With 7 and 6.0 the strokes come 6, 13 or 20 ms
                // late. With 3 and 14.0 they come 17 or 20 ms late, the notes that would be 14
                // late being the ones left out. With 0 and 2.0 each is exactly 2 ms late.
                hit.frame = frameAt (chart->notes[i].seconds + (lateMs + (double) (i % 3) * skip) / 1000.0);
                page.handleEngineEvent (hit);
            }
            if (recordTake)
                takes->toggleRecording(); // the run still goes: the take keeps its figures so far
            page.handleEngineEvent (chartClock (frameAt (until), until, 0.0));
            page.finishTake();
        };
        run (6.0, 3, 14.0, false);
        run (8.0, 7, 6.0, false);
        // A copy, because the next run puts its own figures in the panel.
        const auto pageRun = page.getChartPanel().all;
        // The clean run comes last: with nothing missed and all strokes 2 ms late it must score
        // 100 within 10 ms, and the take recorded along it must read +2.0 ms with no spread.
        run (10.0, 0, 2.0, true);
        runsBefore += 3;

        const auto& history = page.getHistory().entries;
        ASSERT_FALSE (history.empty());
        ASSERT_TRUE (history.back().chart.has_value());
        EXPECT_EQ (history.back().chart->song, entry.getFullPathName());
        EXPECT_EQ (history.back().chart->difficulty, "expert");
        EXPECT_EQ (history.back().chart->missed, 0);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return (int) page.currentView().progress->size() == runsBefore; }, 5000));
        const auto& points = *page.currentView().progress;
        EXPECT_DOUBLE_EQ (points.back().within10, 100.0);
        // The point before the last is the second run, where strokes 13 and 20 ms late fall
        // outside the 10 ms.
        EXPECT_LT (points[points.size() - 2].within10, 100.0);
        EXPECT_GT (pageRun.missed, 0);
        windowinput::keepScreenshot (screen.snapshot(), "chart-progreso-" + name + ".png");

        // Another difficulty has no runs yet.
        page.difficulty.setSelectedId (1 + (int) chart::Difficulty::hard, juce::sendNotificationSync);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! page.isChartPending() && page.currentView().progress->empty(); }, 5000));
        // The ids are the difficulty's value plus one, since JUCE's ComboBox keeps id 0 for
        // "nothing selected".
        page.difficulty.setSelectedId (1 + (int) chart::Difficulty::expert, juce::sendNotificationSync);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! page.isChartPending(); }, 5000));

        // The take: listed with the chart's figures.
        auto* takes = &play.getSession().getTakes();
        // Waits for a take with chart figures to be listed and for the conversion of recordings to
        // end, with more time than the chart gets.
        ASSERT_TRUE (testsupport::pumpUntil (
            [&]
            {
                for (const auto& t : takes->getTakes())
                    if (t.info.chart)
                        return ! takes->isConverting();
                return false;
            },
            10000));
        // Takes from the sizes before may be listed too, so the newest one with a chart is looked
        // for instead of relying on the list's order.
        const TakeEntry* withChart = nullptr;
        for (const auto& t : takes->getTakes())
            if (t.info.chart && (withChart == nullptr || t.date > withChart->date))
                withChart = &t;
        ASSERT_NE (withChart, nullptr);
        EXPECT_EQ (withChart->info.chart->song, entry.getFullPathName());
        EXPECT_EQ (withChart->info.chart->difficulty, "expert");
        EXPECT_EQ (withChart->info.chart->missed, 0);
        const auto row = TakesPanel::rowTexts (*withChart);
        EXPECT_TRUE (row[4].startsWith ("Acertadas " + juce::String (withChart->info.chart->hit) + "/"
                                        + juce::String (withChart->info.chart->notes)))
            << row[4];
        // `fromUTF8` is needed because the plus-minus sign is not ASCII, which is what a
        // juce::String made from a plain literal expects.
        EXPECT_TRUE (row[4].contains (juce::String::fromUTF8 ("+2.0 ms ±0.0"))) << row[4];
        EXPECT_EQ (row[2], "Progreso") << "a song folder's take is named by its folder";

        play.openTakesWindow();
        ASSERT_NE (play.getTakesWindow(), nullptr);
        // The cast gives null if the window holds some other component, and the next check then
        // stops the test before the panel is used.
        auto* panel = dynamic_cast<TakesPanel*> (play.getTakesWindow()->getContentComponent());
        ASSERT_NE (panel, nullptr);
        panel->refresh();
        testsupport::pumpMessages (100);
        auto* window = play.getTakesWindow();
        // The takes list is a window of its own, so it is pictured directly and not through the
        // main window's `snapshot`.
        windowinput::keepScreenshot (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f),
                                     "takes-chart-" + name + ".png");
    }
}
