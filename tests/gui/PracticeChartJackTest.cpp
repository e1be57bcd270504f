#include "../settings/SettingsTestSupport.h"
#include "app/StudioTabs.h"
#include "engine/AudioEngine.h"
#include "engine/JackDevice.h"
#include "practice/TakeFile.h"
#include "practice/TakeList.h"
#include "practice/chart/ChartTake.h"
#include "support/ChartSongFolder.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"
#include "ui/PlayPage.h"

#include <gtest/gtest.h>

#if TISKALON_TEST_LIBJACK
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cmath>

// Playing along a song folder's chart on a JACK device: a JACK client of the test's own plays
// the chart's notes into the program's midi_in at known offsets while the song plays, one note
// left out and one stroke extra, and records the run as a take. The page's live figures must be
// those of the offline scoring of the take (what tiskalon-timing --chart prints).
namespace
{
struct ChartNoteOut
{
    double songSeconds;
    std::uint8_t note;
};

struct ChartDrummer
{
    jack_client_t* client = nullptr;
    jack_port_t* midiOut = nullptr;
    const std::atomic<std::int64_t>* programClock = nullptr;
    // Set by the test once the page knows the song's clock: the program's frame of song second 0.
    std::atomic<std::int64_t> songZeroFrame { std::numeric_limits<std::int64_t>::min() };
    std::atomic<double> speed { 1.0 };
    std::vector<ChartNoteOut> notes; // in time order, written before activation
    size_t next = 0;
    std::atomic<int> sent { 0 }, skipped { 0 };

    int process (jack_nframes_t n)
    {
        auto* midi = jack_port_get_buffer (midiOut, n);
        jack_midi_clear_buffer (midi);
        const auto zero = songZeroFrame.load();
        if (zero == std::numeric_limits<std::int64_t>::min())
            return 0;
        // What falls in the program's next block goes now (the loop through the server is one
        // cycle long); a note whose frame has passed is counted, not sent late.
        const std::int64_t end = programClock->load();
        const double rate = jack_get_sample_rate (client);
        for (; next < notes.size(); ++next)
        {
            const auto frame = zero + (std::int64_t) std::llround (notes[next].songSeconds / speed.load() * rate);
            if (frame < end)
            {
                skipped.fetch_add (1);
                continue;
            }
            if (frame >= end + (std::int64_t) n)
                break;
            const jack_midi_data_t on[3] = { 0x99, notes[next].note, 100 };
            if (jack_midi_event_write (midi, (jack_nframes_t) (frame - end), on, 3) == 0)
                sent.fetch_add (1);
        }
        return 0;
    }

    static int processThunk (jack_nframes_t n, void* self) { return static_cast<ChartDrummer*> (self)->process (n); }
};

// The note the factory map takes for a piece, on channel 10.
std::uint8_t factoryNote (PieceId p)
{
    return (std::uint8_t) pieceTable[p].defaultNote;
}
} // namespace

TEST (PracticeChartJack, LiveFiguresAlongASongEqualTheOfflineScoringOfTheTake)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";
    settingstest::TempDataFolder data;
    ASSERT_TRUE (testjack::deviceSetup (output).writeTo (data.file (appdata::audioFile)));
    testsongs::TempFolder songs;
    const auto entry = chartsongfolder::write (songs.file ("Prueba"), chartsongfolder::groove (4), 12.0);

    ChartDrummer drummer;
    drummer.client = jack_client_open ("chart-drummer", JackNoStartServer, nullptr);
    ASSERT_NE (drummer.client, nullptr);
    StudioTabs tabs;
    auto& play = tabs.getPlayPage();
    play.closeMidiDevice();
    auto* device = play.getSession().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EngineTestAccess (play.getSession().getEngine()).masterVolume = 0.0f;
    tabs.showPlayTab (false);
    auto& page = tabs.getPracticePage();
    ASSERT_TRUE (play.loadSongFromLibrary (entry));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.showsChart() && ! page.isChartPending(); }, 10000));
    const auto& chart = *page.getLiveChart().getFullChart();

    // Known offsets by note, the 6th note left out, a ride stroke where the chart has none.
    const double offsetsMs[] = { -14.0, -6.0, 0.0, 4.0, 9.0, 18.0, -3.0 };
    double sum = 0.0;
    int played = 0;
    for (size_t i = 0; i < chart.notes.size(); ++i)
    {
        if (i == 5)
            continue;
        const double off = offsetsMs[i % 7];
        drummer.notes.push_back ({ chart.notes[i].seconds + off / 1000.0, factoryNote (chart.notes[i].piece) });
        sum += off;
        ++played;
        if (i == 12)
            drummer.notes.push_back ({ chart.notes[i].seconds + 0.21, 51 });
    }
    std::stable_sort (drummer.notes.begin(), drummer.notes.end(),
                      [] (const ChartNoteOut& a, const ChartNoteOut& b) { return a.songSeconds < b.songSeconds; });

    const auto client = jackdevice::clientNameOf (device);
    drummer.midiOut = jack_port_register (drummer.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    drummer.programClock = &EngineTestAccess (play.getSession().getEngine()).framesRendered;
    jack_set_process_callback (drummer.client, ChartDrummer::processThunk, &drummer);
    ASSERT_EQ (jack_activate (drummer.client), 0);
    const auto ourMidi = (client + ":" + jackdevice::midiPortName).toStdString();
    ASSERT_EQ (jack_connect (drummer.client, jack_port_name (drummer.midiOut), ourMidi.c_str()), 0) << ourMidi;

    // The song at 0.75 from 0; a run on the page, and a take started once the song plays.
    play.getTempoLoop().window.speed.setValue (75.0, juce::sendNotificationSync);
    page.startTake();
    play.getTransport().playButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getLiveChart().getClock().isPlaying(); }, 10000));
    const auto& clock = page.getLiveChart().getClock();
    const double rate = device->getCurrentSampleRate();
    const auto probe = play.getSession().getEngineControl().framesRendered();
    drummer.speed = clock.getSpeed();
    drummer.songZeroFrame = probe - (std::int64_t) std::llround (clock.songTimeOf (probe) / clock.getSpeed() * rate);
    ASSERT_LT (clock.songTimeOf (probe), 0.8); // before the first note (1 s)
    play.getTransport().recordButton.onClick();

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return drummer.next >= drummer.notes.size()
                                                      && page.getLiveChart().songSecondsAt (play.getSession().getEngineControl().framesRendered())
                                                             > chart.lastSeconds + 0.3; },
                                         30000));
    play.getTransport().recordButton.onClick();
    page.finishTake();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! play.getSession().getTakes().getTakes().empty(); }, 10000));
    jack_deactivate (drummer.client);
    jack_client_close (drummer.client);
    SCOPED_TRACE (testing::Message() << "sent " << drummer.sent.load() << ", too late to send " << drummer.skipped.load()
                                     << ", xruns " << device->getXRunCount());
    ASSERT_EQ (drummer.skipped.load(), 0);

    // The page, live.
    const auto& live = page.getChartPanel().all;
    EXPECT_EQ (live.notes, (int) chart.notes.size());
    EXPECT_EQ (live.hit, played);
    EXPECT_EQ (live.missed, 1);
    EXPECT_EQ (live.extra, 1);
    EXPECT_NEAR (live.meanMs, sum / played, 0.3);

    // The take, offline: its strokes in song time by the song's start and speed at "Grabar".
    const auto take = readTakeFile (play.getSession().getTakes().getTakes().front().file);
    ASSERT_TRUE (take.has_value());
    const auto offline = chart::scoreStrokes (chart, chart::strokesFromTake (*take, defaultMidiMap()), {}).figures();
    EXPECT_EQ (offline.notes, live.notes);
    EXPECT_EQ (offline.hit, live.hit);
    EXPECT_EQ (offline.missed, live.missed);
    EXPECT_EQ (offline.extra, live.extra);
    EXPECT_NEAR (offline.meanMs, live.meanMs, 0.05);
    EXPECT_NEAR (offline.spreadMs, live.spreadMs, 0.05);

    // The take keeps the page's figures exactly, and its song start is the song clock's own.
    ASSERT_TRUE (take->info.chart.has_value());
    const auto& kept = *take->info.chart;
    EXPECT_EQ (kept.song, entry.getFullPathName());
    EXPECT_EQ (kept.difficulty, "expert");
    EXPECT_EQ (std::tie (kept.notes, kept.hit, kept.missed, kept.extra), std::tie (live.notes, live.hit, live.missed, live.extra));
    EXPECT_DOUBLE_EQ (kept.meanMs, live.meanMs);
    EXPECT_DOUBLE_EQ (kept.spreadMs, live.spreadMs);
    EXPECT_DOUBLE_EQ (take->info.songStart, clock.songTimeOf (take->info.startFrame));
    EXPECT_TRUE (takelist::timingText (play.getSession().getTakes().getTakes().front()).startsWith ("Acertadas "));
    std::cout << "live: hit " << live.hit << " missed " << live.missed << " extra " << live.extra << " mean "
              << live.meanMs << " spread " << live.spreadMs << "; offline: hit " << offline.hit << " mean "
              << offline.meanMs << " spread " << offline.spreadMs << "\n";
}
#endif
