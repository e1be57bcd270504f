#include "../settings/SettingsTestSupport.h"
#include "app/StudioTabs.h"
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

// The page's exercises and calibration, fed with engine events as the hub hands them, acting
// on the play page's own tempo and metronome.
namespace
{
struct Page
{
    settingstest::TempDataFolder data;
    StudioTabs tabs;
    PracticePage& page = tabs.getPracticePage();
    PlayPage& play = tabs.getPlayPage();
    double rate = play.getSession().getEngine().getSampleRate();
    std::int64_t frame = 48000;
    int beatInBar = 0;

    Page() { play.closeMidiDevice(); }

    /** One beat at the play page's tempo and hits at the given offsets (ms) from it. */
    void beat (std::initializer_list<double> hitsMs, bool audible = true)
    {
        const double bpm = play.getTempoLoop().window.tempo.getValue();
        EngineEvent b;
        b.kind = EngineEvent::Kind::beat;
        b.frame = frame;
        b.beat = beatInBar;
        b.beatsPerBar = 4;
        b.bpm = (float) bpm;
        b.audible = audible;
        page.handleEngineEvent (b);
        for (double ms : hitsMs)
        {
            EngineEvent h;
            h.kind = EngineEvent::Kind::hit;
            h.piece = piece::snare;
            h.velocity = 100;
            h.frame = frame + (std::int64_t) std::llround (ms * rate / 1000.0);
            page.handleEngineEvent (h);
        }
        frame += (std::int64_t) std::llround (rate * 60.0 / bpm);
        beatInBar = (beatInBar + 1) % 4;
    }

    void bars (int n, double spreadMs)
    {
        for (int i = 0; i < n * 4; ++i)
            beat ({ (i % 2 == 0 ? 1.0 : -1.0) * spreadMs });
    }

    int tempo() { return (int) play.getTempoLoop().window.tempo.getValue(); }
};
} // namespace

TEST (PracticePageExercises, SubirTempoRaisesThePlayPagesTempoEveryKBarsAndOnlyWhenPreciseIfAsked)
{
    Page p;
    p.page.exercise.setSelectedId ((int) PracticePage::Exercise::subirTempo, juce::sendNotificationSync);
    p.page.rampFrom.setValue (100);
    p.page.rampStep.setValue (10);
    p.page.rampEvery.setValue (2);
    p.page.rampTo.setValue (125);
    p.page.startTake();
    EXPECT_EQ (p.tempo(), 100);
    EXPECT_EQ (p.play.getSession().getEngineControl().getBpm(), 100);
    EXPECT_TRUE (p.play.getTempoLoop().window.metroToggle.getToggleState()); // the take switched it on

    p.bars (2, 20.0);
    p.beat ({}); // the bar line after the second bar
    EXPECT_EQ (p.tempo(), 110);
    p.bars (4, 20.0);
    EXPECT_EQ (p.tempo(), 125); // up to the target, not beyond
    p.bars (4, 20.0);
    EXPECT_EQ (p.tempo(), 125);
    p.page.finishTake();
    EXPECT_EQ (p.page.getHistory().entries.back().exercise, "Subir tempo");
    EXPECT_EQ (p.page.getHistory().entries.back().bpmStart, 100.0);
    EXPECT_EQ (p.page.getHistory().entries.back().bpmEnd, 125.0);

    // "solo si preciso": sloppy bars keep the tempo, tight ones raise it.
    p.page.onlyIfPrecise.setToggleState (true, juce::sendNotificationSync);
    p.page.maxSpread.setValue (15);
    p.beatInBar = 0; // the take starts on a bar line
    p.page.startTake();
    EXPECT_EQ (p.tempo(), 100);
    p.bars (2, 20.0);
    p.beat ({ 20.0 });
    EXPECT_EQ (p.tempo(), 100);
    p.bars (2, 5.0);
    p.beat ({ 5.0 });
    EXPECT_EQ (p.tempo(), 110);
    p.page.finishTake();
}

TEST (PracticePageExercises, CalibrarTakesTheMedianOfSixteenClicksAsTheCompensation)
{
    Page p;
    ASSERT_FALSE (p.play.getTempoLoop().window.metroToggle.getToggleState());
    p.page.startCalibration();
    EXPECT_TRUE (p.page.isCalibrating());
    EXPECT_TRUE (p.play.getTempoLoop().window.metroToggle.getToggleState());
    for (int i = 0; i < 16; ++i)
        p.beat ({ i == 5 ? 140.0 : 23.0 + (i % 3 - 1) * 2.0 }); // one stray hit
    p.beat ({});
    EXPECT_FALSE (p.page.isCalibrating());
    EXPECT_DOUBLE_EQ (p.page.getCompensationMs(), 23.0);
    EXPECT_FALSE (p.play.getTempoLoop().window.metroToggle.getToggleState()); // back as it was
    EXPECT_TRUE (p.page.getStatusText().startsWith ("Calibrado"));

    // From now on a hit 23 ms after the click is on time.
    p.page.startTake();
    for (int i = 0; i < 8; ++i)
        p.beat ({ 23.0 });
    EXPECT_NEAR (p.page.getTake().figures().meanMs, 0.0, 0.05);
    p.page.finishTake();

    // Too few hits: the compensation stays.
    p.page.startCalibration();
    for (int i = 0; i < 17; ++i)
        p.beat (i < 4 ? std::initializer_list<double> { 40.0 } : std::initializer_list<double> {});
    EXPECT_DOUBLE_EQ (p.page.getCompensationMs(), 23.0);
    EXPECT_TRUE (p.page.getStatusText().startsWith ("Pocos golpes"));
}

TEST (PracticePageExercises, ATakeIsItsOwnExerciseAndANewOneStartsWithEmptyRecentHits)
{
    Page p;
    using Exercise = PracticePage::Exercise;

    // A "Libre" take of two bars.
    p.page.startTake();
    EXPECT_FALSE (p.page.exercise.isEnabled()); // the exercise is the take's while it runs
    p.bars (2, 4.0);
    p.page.finishTake();
    EXPECT_TRUE (p.page.exercise.isEnabled());
    ASSERT_EQ (p.page.getTake().getRecentHits().size(), 8u);

    // Choosing "Clic intermitente" afterwards does not make it one: no heard and silent line.
    p.page.exercise.setSelectedId ((int) Exercise::clicIntermitente, juce::sendNotificationSync);
    EXPECT_EQ (p.page.getTakeExercise(), Exercise::libre);
    EXPECT_EQ (p.page.currentView().heard, nullptr);
    EXPECT_EQ (p.page.getHistory().entries.back().exercise, "Libre");
    EXPECT_FALSE (p.page.getHistory().entries.back().heard.has_value());

    // The new take starts with an empty strip, and is "Clic intermitente" through and through.
    p.page.startTake();
    EXPECT_TRUE (p.page.getTake().getRecentHits().empty());
    EXPECT_TRUE (p.page.currentView().recent->empty());
    for (int i = 0; i < 8; ++i)
        p.beat ({ 6.0 }, i < 4);
    EXPECT_EQ (p.page.currentView().recent->size(), 8u);
    p.page.finishTake();
    p.page.exercise.setSelectedId ((int) Exercise::libre, juce::sendNotificationSync);
    const auto view = p.page.currentView();
    ASSERT_NE (view.heard, nullptr);
    ASSERT_NE (view.silent, nullptr);
    EXPECT_EQ (view.heard->hits, 4);
    EXPECT_EQ (view.silent->hits, 4);
    const auto& last = p.page.getHistory().entries.back();
    EXPECT_EQ (last.exercise, "Clic intermitente");
    ASSERT_TRUE (last.silent.has_value());
    EXPECT_EQ (last.silent->hits, 4);
}

TEST (PracticePageExercises, ATakeRecordedWhileThePageListensHasThePagesFiguresInItsList)
{
    Page p;
    auto* takes = &p.play.getSession().getTakes();
    ASSERT_NE (takes, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! takes->isConverting(); }, 10000));

    // The drummer's own scoring: eighths, a latency of 7.5 ms, a note of their own on tom 1.
    p.page.subdivision.setSelectedId ((int) practice::Subdivision::corcheas, juce::sendNotificationSync);
    p.page.compensation.setValue (7.5, juce::sendNotificationSync);
    p.play.getSession().getMidiLearn().midiMap[mapKey (10, 40)] = piece::tom1;

    // The engine's events come through its queue and the hub, to the page and the takes alike.
    EngineTestAccess engine (p.play.getSession().getEngine());
    const double period = p.rate * 60.0 / 70.0; // 70 BPM: beats on rounded frames
    const auto push = [&] (EngineEvent e) { ASSERT_TRUE (engine.eventQueue.push (e)); };
    const auto playBeats = [&] (int from, int to)
    {
        for (int b = from; b < to; ++b)
        {
            const auto at = 48000 + (std::int64_t) std::ceil (b * period);
            EngineEvent e;
            e.kind = EngineEvent::Kind::beat;
            e.frame = at;
            e.beat = b % 4;
            e.beatsPerBar = 4;
            e.bpm = 70.0f;
            push (e);
            for (const auto& [note, part, ms] :
                 { std::tuple { 38, 0.0, 3.3 + b % 7 }, std::tuple { b % 2 ? 40 : 36, 0.5, -4.1 - b % 5 } })
            {
                EngineEvent h;
                h.kind = EngineEvent::Kind::hit;
                h.frame = at + (std::int64_t) std::llround (part * period + ms * p.rate / 1000.0);
                h.note = note;
                h.piece = note == 38 ? piece::snare : note == 40 ? piece::tom1 : piece::kick;
                h.channel = 10;
                h.velocity = 70 + b;
                push (h);
            }
            engine.framesRendered = at + 1;
        }
        p.play.getSession().getEngineControl().drainEvents (p.play.getSession().getEngineEvents());
    };

    playBeats (0, 3);
    takes->toggleRecording(); // "Grabar" and "Empezar" together
    p.page.startTake();
    playBeats (3, 40);
    p.page.finishTake();
    takes->toggleRecording();
    ASSERT_TRUE (
        testsupport::pumpUntil ([&] { return ! takes->isConverting() && takes->getTakes().size() == 1; }, 10000));

    const auto& listed = takes->getTakes().front();
    const auto* shown = p.page.currentView().all;
    ASSERT_TRUE (listed.timing.has_value());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->hits, 37 * 2);
    EXPECT_EQ (listed.timing->hits, shown->hits);
    EXPECT_EQ (listed.timing->meanMs, shown->meanMs);
    EXPECT_EQ (listed.timing->spreadMs, shown->spreadMs);
    EXPECT_EQ (listed.timing->within10, shown->within10);
    EXPECT_EQ (listed.timing->within25, shown->within25);
}
