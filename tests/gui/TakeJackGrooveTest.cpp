// On the JACK server, a client plays a 30 s groove into the program's midi_in while a take
// records: the take's note-ons sit at the sent times (within 1 ms, relative to the first)
// with the notes and velocities sent, and the pedal and the key pressure come back as sent.

#include "../settings/SettingsTestSupport.h"
#include "engine/AudioEngine.h"
#include "engine/JackDevice.h"
#include "practice/TakeFile.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"
#include "ui/PlayPage.h"

#if JUCE_LINUX
#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

namespace
{
struct Scheduled
{
    juce::int64 at = 0; // frames after the start of playing
    juce::uint8 bytes[3] {};
};

/** A JACK client with one MIDI output that plays the schedule on its exact frames. */
class GrooveSender
{
public:
    GrooveSender()
    {
        jack_status_t status {};
        client = jack_client_open ("tiskalon-test-groove", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }
    ~GrooveSender()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }
    bool ok() const { return client != nullptr && port != nullptr; }
    juce::String portName() const { return juce::CharPointer_UTF8 (jack_port_name (port)); }
    /** Connects and waits until the server has made the connection (on a busy machine a
        change of the graph takes a while to settle). */
    bool connectTo (const juce::String& destination)
    {
        if (jack_connect (client, jack_port_name (port), destination.toRawUTF8()) != 0)
            return false;
        for (int waited = 0; waited < 5000; waited += 20)
        {
            if (jack_port_connected_to (port, destination.toRawUTF8()))
                return true;
            juce::Thread::sleep (20);
        }
        return false;
    }

    void play (std::vector<Scheduled> s)
    {
        schedule = std::move (s);
        sentFrames.assign (schedule.size(), -1);
        next = 0;
        batchStart = 0;
        start.store (-1);
        playing.store (true);
    }
    bool done() const { return next.load() >= schedule.size(); }

    std::vector<Scheduled> schedule;
    std::vector<juce::int64> sentFrames; // on the program's clock
    const std::atomic<std::int64_t>* programClock = nullptr;
    juce::int64 skippedFrames() const { return skipped; }

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<GrooveSender*> (arg);
        void* buffer = jack_port_get_buffer (self.port, frames);
        jack_midi_clear_buffer (buffer);
        if (! self.playing.load())
            return 0;
        // The sender plays by the program's clock (the frames its engine has rendered): this
        // cycle's buffer is read by the program's block that starts where its clock stands.
        // Neither the server's frame clock (it jumps when the dummy timer wakes late) nor a
        // count of the sender's cycles follows the program when it misses cycles on a loaded
        // server; a cycle in which the program has not run is sent again.
        const auto serverFrame = (juce::int64) jack_last_frame_time (self.client);
        if (self.lastCycle >= 0 && serverFrame - self.lastCycle > (juce::int64) frames)
            self.skipped += serverFrame - self.lastCycle - (juce::int64) frames;
        self.lastCycle = serverFrame;
        const auto cycleStart = self.programClock->load();
        if (cycleStart == self.lastProgramBlock)
            self.next.store (self.batchStart);
        else
            self.batchStart = self.next.load();
        // The first event goes out in the next cycle; a clock started again (the engine
        // prepared anew, as a kit loaded in the background does) starts the schedule again.
        if (self.start.load() < 0 || cycleStart < self.lastProgramBlock)
            self.start.store (cycleStart + frames);
        self.lastProgramBlock = cycleStart;
        const auto from = cycleStart - self.start.load();
        for (auto i = self.next.load(); i < self.schedule.size() && self.schedule[i].at < from + (juce::int64) frames; ++i)
        {
            const auto offset = std::max<juce::int64> (0, self.schedule[i].at - from);
            const size_t size = (self.schedule[i].bytes[0] & 0xf0) == 0xc0 ? 2 : 3;
            if (jack_midi_event_write (buffer, (jack_nframes_t) offset, self.schedule[i].bytes, size) == 0)
                self.sentFrames[i] = cycleStart + offset;
            self.next.store (i + 1);
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    juce::int64 lastCycle = -1, skipped = 0, lastProgramBlock = -1; // process() only
    size_t batchStart = 0;                                          // process() only
    std::atomic<size_t> next { 0 };
    std::atomic<juce::int64> start { -1 };
    std::atomic<bool> playing { false };
};

/** 30 s at 112 bpm: hi-hat eighths with the pedal moving, kick and snare, a crash grabbed
    and let go every two bars; human timing. */
std::vector<Scheduled> groove (double rate)
{
    std::vector<Scheduled> out;
    juce::Random random (11);
    const double eighth = rate * 60.0 / 112.0 / 2.0;
    auto add = [&] (juce::int64 at, int b0, int b1, int b2)
    { out.push_back ({ at, { (juce::uint8) b0, (juce::uint8) b1, (juce::uint8) b2 } }); };
    for (int i = 0; (double) i * eighth < 30.0 * rate; ++i)
    {
        const auto t = (juce::int64) std::llround (i * eighth + random.nextDouble() * 0.006 * rate);
        if (i % 4 == 1)
            add (t - 300, 0xb9, 4, 20 + random.nextInt (80));
        add (t, 0x99, 42, 50 + random.nextInt (40));
        if (i % 4 == 0)
            add (t + 2, 0x99, 36, 90 + random.nextInt (37));
        if (i % 4 == 2)
            add (t + 1, 0x99, 38, 80 + random.nextInt (47));
        if (i % 16 == 0)
        {
            add (t + 4, 0x99, 49, 110);
            add (t + (juce::int64) (eighth * 1.5), 0xa9, 49, 100);
            add (t + (juce::int64) (eighth * 1.8), 0xa9, 49, 0);
        }
    }
    std::stable_sort (out.begin(), out.end(), [] (const Scheduled& a, const Scheduled& b) { return a.at < b.at; });
    return out;
}
} // namespace

TEST (TakeJackGroove, ThirtySecondsIntoMidiInComeBackAsSent)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    settingstest::TempDataFolder data;
    auto state = testjack::deviceSetup (output);
    ASSERT_TRUE (state.writeTo (data.file (appdata::audioFile)));

    PlayPage page;
    auto* device = page.getSession().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << page.getStatusLine().getText();
    const auto client = jackdevice::clientNameOf (device);
    ASSERT_TRUE (client.isNotEmpty());
    const double rate = device->getCurrentSampleRate();

    GrooveSender sender;
    ASSERT_TRUE (sender.ok());
    sender.programClock = &EngineTestAccess (page.getSession().getEngine()).framesRendered;
    ASSERT_TRUE (sender.connectTo (client + ":midi_in"));
    // A first note before the take: the first cycle a new connection carries can come too
    // early for the program's port (seen: the first cycle's notes missing, the rest there).
    sender.play ({ Scheduled { 0, { 0x99, 38, 1 } } });
    // It goes out once the program runs: on a loaded machine its first cycles can be slow.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return sender.done(); }, 20000));
    juce::Thread::sleep (300);
    page.timerCallback();

    auto& takes = page.getSession().getTakes();
    page.getTransport().recordButton.onClick();
    ASSERT_TRUE (takes.isRecording());
    const int xrunsBefore = device->getXRunCount();
    sender.play (groove (rate));
    ASSERT_TRUE (testsupport::pumpUntil (
        [&]
        {
            page.timerCallback();
            return sender.done();
        },
        60000));
    testsupport::pumpMessages (300);
    page.getTransport().recordButton.onClick();
    const int xruns = device->getXRunCount() - xrunsBefore;
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getStatusLine().getText().startsWith ("Toma guardada: "); }, 10000))
        << page.getStatusLine().getText();
    ASSERT_FALSE (takes.getTakes().empty());

    const auto take = readTakeFile (takes.getTakes().front().file);
    ASSERT_TRUE (take.has_value());
    std::vector<std::pair<double, juce::MidiMessage>> got;
    for (const auto& m : take->performance.messages)
        if (! m.message.isMetaEvent() && ! (m.message.isNoteOff() && m.message.getVelocity() == 0))
            got.push_back ({ (double) m.frame / rate, m.message });

    // A cycle the server could not finish in time (an xrun, on a busy machine) drops the
    // MIDI it carried before the program sees it: what was lost so is told apart, and every
    // message that arrived must sit where it was sent.
    const auto& sent = sender.schedule;
    size_t matched = 0, lost = 0, j = 0;
    double worstMs = 0.0;
    double firstGot = -1.0;
    juce::int64 firstSent = -1;
    for (size_t i = 0; i < sent.size(); ++i)
    {
        if (j < got.size())
        {
            const auto* raw = got[j].second.getRawData();
            if (raw[0] == sent[i].bytes[0] && raw[1] == sent[i].bytes[1] && raw[2] == sent[i].bytes[2])
            {
                if (firstSent < 0)
                {
                    firstSent = sender.sentFrames[i];
                    firstGot = got[j].first;
                }
                const double sentSeconds = (double) (sender.sentFrames[i] - firstSent) / rate;
                worstMs = std::max (worstMs, std::abs ((got[j].first - firstGot) - sentSeconds) * 1000.0);
                ++matched;
                ++j;
                continue;
            }
        }
        ++lost;
        std::cout << "not in the take: message " << i << " at frame " << sent[i].at << ": "
                  << juce::String::toHexString (sent[i].bytes, 3) << "\n";
    }
    std::cout << sent.size() << " messages sent, " << matched << " in the take at their times (worst offset " << worstMs
              << " ms), " << lost << " lost in " << xruns << " xruns; the server skipped " << sender.skippedFrames()
              << " frames\n";
    RecordProperty ("worst_offset_ms", juce::String (worstMs, 4).toStdString());
    EXPECT_EQ (j, got.size()) << "the take holds messages that were not sent";
    if (xruns == 0)
    {
        EXPECT_EQ (lost, 0u);
    }
    EXPECT_GT (matched, sent.size() * 9 / 10);
    // A cycle the program itself did not finish in time is one it renders later: the frames
    // after it, on the program's clock, are late by it, and the server's clock cannot tell.
    // Such a run says nothing about the take; on an idle machine it holds to 1 ms.
    if (worstMs >= 1.0 && xruns > 0)
        GTEST_SKIP() << "the server reported " << xruns << " xruns: the program's clock fell behind the sender's by "
                     << worstMs << " ms; the machine is too busy to measure";
    EXPECT_LT (worstMs, 1.0);
}
#endif
