#include "../settings/SettingsTestSupport.h"
#include "app/StudioTabs.h"
#include "engine/AudioEngine.h"
#include "engine/JackDevice.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"
#include "ui/practice/TimingPlots.h"

#include <gtest/gtest.h>

#if TISKALON_TEST_LIBJACK
#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>

// The practice page on a JACK device: a drummer of a JACK client of the test's own hears
// the program's output, finds each click in it and plays the snare (JACK MIDI into the
// program's midi_in) a fixed 12 ms after it. Through the silent bars of "Clic intermitente"
// it keeps the pulse it had.
namespace
{
constexpr double lateMs = 12.0;

struct Drummer
{
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* midiOut = nullptr;
    // The drummer keeps time by the program's own clock (the frames its engine has rendered),
    // the clock the take measures hits against. Neither a count of the drummer's cycles nor
    // the server's frame clock follows it on a loaded server: the server's clock jumps ahead
    // when its timer wakes late although every client still runs every cycle, and a cycle in
    // which the program is late gives the drummer the block it already heard a second time
    // (heard twice, one click would set a pulse of one block).
    const std::atomic<std::int64_t>* programClock = nullptr;
    std::int64_t heardUpTo = -1; // the program's frame after the last block heard

    // Where the beats were: heard in the output, or kept through a silent bar.
    // Until it has heard a stretch of silence it cannot tell where a click began: the first
    // block it hears may be the middle of one (seen on a loaded machine, where a click that
    // began a block before the drummer's first cycle set a pulse of one block).
    std::int64_t lastBeat = -1, period = 0, quietSince = -1;
    bool wasLoud = true;
    std::atomic<int> clicksHeard { 0 }, beatsKept { 0 }, hitsPlayed { 0 };
    std::atomic<int> blocksHeardAgain { 0 }, blocksMissed { 0 };

    struct Due
    {
        std::int64_t frame = -1;
        bool sent = false;
    };
    std::array<Due, 64> due {};

    void schedule (std::int64_t beat, double rate)
    {
        for (auto& d : due)
            if (d.frame < 0)
            {
                d = { beat + (std::int64_t) std::llround (lateMs * rate / 1000.0), false };
                return;
            }
    }

    void beat (std::int64_t at, double rate, bool heard)
    {
        if (lastBeat >= 0 && heard)
            period = at - lastBeat;
        lastBeat = at;
        (heard ? clicksHeard : beatsKept).fetch_add (1);
        schedule (at, rate);
    }

    void listen (const float* x, std::int64_t first, jack_nframes_t n, double rate)
    {
        if (quietSince < 0)
            quietSince = first;
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const bool loud = std::abs (x[i]) > 1.0e-3f;
            const std::int64_t at = first + i;
            // A click starts after a stretch of silence; its first frame is 0 (a sine from phase 0).
            if (loud && ! wasLoud && at - quietSince > 200)
                beat (at - 1, rate, true);
            if (loud)
                quietSince = at;
            wasLoud = loud;
            // No click where the next was due: a silent bar, the drummer keeps the pulse.
            if (period > 0 && lastBeat >= 0 && at >= lastBeat + period + 200)
                beat (lastBeat + period, rate, false);
        }
    }

    int process (jack_nframes_t n)
    {
        const double rate = jack_get_sample_rate (client);
        // The program has run this cycle before the drummer (it feeds the drummer's input),
        // so its clock stands at the end of the block in the input.
        const std::int64_t end = programClock->load();
        if (end == heardUpTo)
            blocksHeardAgain.fetch_add (1); // the program has not run since: nothing new
        else
        {
            if (heardUpTo >= 0 && end - (std::int64_t) n > heardUpTo)
            {
                // A block the drummer never heard (its own cycle came late): a click may
                // have begun in it, so an onset is only trusted after silence heard again.
                blocksMissed.fetch_add (1);
                wasLoud = true;
                quietSince = end - (std::int64_t) n;
            }
            listen (static_cast<const float*> (jack_port_get_buffer (in, n)), end - (std::int64_t) n, n, rate);
            heardUpTo = end;
        }

        // What is due in the program's next block goes now: the drummer listens to the
        // program and the program to the drummer, and JACK closes such a loop with one cycle
        // of delay. A hit stays due until the program's clock has passed it, so that a cycle
        // the program was late for does not lose it.
        auto* midi = jack_port_get_buffer (midiOut, n);
        jack_midi_clear_buffer (midi);
        for (auto& d : due)
        {
            if (d.frame < 0)
                continue;
            if (d.frame < end)
            {
                d.frame = -1;
                continue;
            }
            if (d.frame < end + (std::int64_t) n)
            {
                const jack_midi_data_t noteOn[3] = { 0x99, 38, 100 }; // snare, channel 10
                if (jack_midi_event_write (midi, (jack_nframes_t) (d.frame - end), noteOn, 3) == 0 && ! d.sent)
                {
                    d.sent = true;
                    hitsPlayed.fetch_add (1);
                }
            }
        }
        return 0;
    }

    static int processThunk (jack_nframes_t n, void* self) { return static_cast<Drummer*> (self)->process (n); }
};

/** The program on the JACK server with the drummer playing into it, the practice page
    shown at 240 BPM and the drums silent (so a hit is never taken for a click). */
struct JackPractice
{
    settingstest::TempDataFolder data;
    Drummer drummer;
    std::unique_ptr<StudioTabs> tabs;

    /** False when no JACK server is reachable; a failed step fails the test. */
    bool open()
    {
        const auto output = testjack::firstOutput();
        if (output.isEmpty())
            return false;
        auto state = testjack::deviceSetup (output);
        EXPECT_TRUE (state.writeTo (data.file (appdata::audioFile)));

        drummer.client = jack_client_open ("practice-drummer", JackNoStartServer, nullptr);
        EXPECT_NE (drummer.client, nullptr);
        if (drummer.client == nullptr)
            return true;

        tabs = std::make_unique<StudioTabs>();
        auto& play = tabs->getPlayPage();
        play.closeMidiDevice();
        EXPECT_NE (play.getSession().getDeviceManager().getCurrentAudioDevice(), nullptr);
        EngineTestAccess (play.getSession().getEngine()).masterVolume = 0.0f;

        // The program's own client, whatever other programs share the server.
        const auto client = jackdevice::clientNameOf (play.getSession().getDeviceManager().getCurrentAudioDevice());
        EXPECT_TRUE (client.isNotEmpty());
        const std::string ours = (client + ":out_1").toStdString();
        const std::string ourMidi = (client + ":" + jackdevice::midiPortName).toStdString();

        drummer.in = jack_port_register (drummer.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        drummer.midiOut = jack_port_register (drummer.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        drummer.programClock = &EngineTestAccess (play.getSession().getEngine()).framesRendered;
        jack_set_process_callback (drummer.client, Drummer::processThunk, &drummer);
        EXPECT_EQ (jack_activate (drummer.client), 0);
        EXPECT_EQ (jack_connect (drummer.client, ours.c_str(), jack_port_name (drummer.in)), 0);
        EXPECT_EQ (jack_connect (drummer.client, jack_port_name (drummer.midiOut), ourMidi.c_str()), 0) << ourMidi;

        tabs->showPlayTab (false);
        play.getTempoLoop().window.tempo.setValue (240.0, juce::sendNotificationSync);
        return true;
    }

    PracticePage& page() { return tabs->getPracticePage(); }

    void chooseClicIntermitente()
    {
        page().exercise.setSelectedId ((int) PracticePage::Exercise::clicIntermitente, juce::sendNotificationSync);
        page().barsOn.setValue (2, juce::sendNotificationSync);
        page().barsOff.setValue (2, juce::sendNotificationSync);
    }

    /** Plays until the take has ended bars bars. */
    void playBars (int bars)
    {
        testsupport::pumpUntil ([&] { return page().getTake().currentBar() >= bars; }, 20000);
    }

    ~JackPractice()
    {
        if (drummer.client != nullptr)
        {
            jack_deactivate (drummer.client);
            jack_client_close (drummer.client);
        }
    }
};
} // namespace

TEST (PracticePageJack, ADrummerTwelveMillisecondsLateReadsAsTwelveHeardAndSilentApart)
{
    JackPractice p;
    if (! p.open())
        GTEST_SKIP() << "no JACK server reachable";
    ASSERT_NE (p.tabs, nullptr);
    auto& page = p.page();
    auto& drummer = p.drummer;
    p.chooseClicIntermitente();
    page.startTake();

    // 2 bars with the click, 2 without, and the click again: 5 s at 240 BPM.
    p.playBars (5);
    page.finishTake();
    jack_deactivate (drummer.client);

    const auto& take = page.getTake();
    const auto heard = take.figures ([] (const practice::TimingHit& h) { return h.heard; });
    const auto silent = take.figures ([] (const practice::TimingHit& h) { return ! h.heard; });
    const auto snare = take.pieceFigures (piece::snare);
    SCOPED_TRACE (testing::Message() << "blocks the drummer heard again " << drummer.blocksHeardAgain.load()
                                     << ", missed " << drummer.blocksMissed.load() << ", hits played "
                                     << drummer.hitsPlayed.load());
    EXPECT_GE (drummer.clicksHeard.load(), 10);
    EXPECT_GE (drummer.beatsKept.load(), 7);
    EXPECT_GE (heard.hits, 9);
    EXPECT_GE (silent.hits, 7);
    EXPECT_NEAR (snare.meanMs, lateMs, 1.0);
    EXPECT_NEAR (heard.meanMs, lateMs, 1.0);
    EXPECT_NEAR (silent.meanMs, lateMs, 1.0);
    EXPECT_LT (snare.spreadMs, 1.0);
    EXPECT_EQ (practiceplots::signedMs (snare.meanMs, 0), "+12 ms");
}

TEST (PracticePageJack, ClicIntermitenteAfterALibreRunCountsItsBarsFromItsOwnStart)
{
    JackPractice p;
    if (! p.open())
        GTEST_SKIP() << "no JACK server reachable";
    ASSERT_NE (p.tabs, nullptr);
    auto& page = p.page();

    // A "Libre" run switches the metronome on and ends in its third bar: counted from the
    // metronome's start, a run of 2 bars with the click and 2 without would start silent.
    page.startTake();
    p.playBars (2);
    page.finishTake();
    p.chooseClicIntermitente();
    page.startTake();
    p.playBars (5);
    page.finishTake();
    jack_deactivate (p.drummer.client);

    // The take's first bar takes in the beats before its first downbeat, as the click does.
    const auto& hits = page.getTake().getHits();
    ASSERT_GE (hits.size(), 16u);
    int silent = 0;
    for (const auto& h : hits)
    {
        EXPECT_EQ (h.heard, h.bar % 4 < 2) << "bar " << h.bar << " at " << h.seconds << " s";
        silent += h.heard ? 0 : 1;
    }
    EXPECT_GE (silent, 7);
}
#endif
