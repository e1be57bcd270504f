// The program's JACK device with its MIDI input, played by other JACK clients the way a
// drum module routed through JACK plays it (scripts/test.sh runs a server on its dummy
// backend; jackd is started here for the server-restart case).

#include "../settings/SettingsTestSupport.h"
#include "engine/AudioEngine.h"
#include "engine/JackDevice.h"
#include "midi/MidiMap.h"
#include "practice/TakeFile.h"
#include "session/EngineDevice.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"
#include "ui/PlayPage.h"

// JACK is the Linux audio system here; elsewhere there is nothing to test.
#if JUCE_LINUX
#include <jack/jack.h>
#include <jack/midiport.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace
{
/** A JACK client of the test: a MIDI output that plays scheduled note-ons at exact
    frames of their cycles, and an audio input that records what arrives, both on the
    server's frame clock. Sending and recording are separate clients, so that the graph
    runs sender, program and recorder in that order within one cycle. */
class TestClient
{
public:
    /** physical: the sender's port is marked as hardware, as a2jmidid and PipeWire mark a
        drum module's. */
    explicit TestClient (const char* name, bool recorder, bool physical = false)
    {
        jack_status_t status {};
        client = jack_client_open (name, JackNoStartServer, &status);
        if (client == nullptr)
            return;
        port = jack_port_register (client, recorder ? "in" : "out",
                                   recorder ? JACK_DEFAULT_AUDIO_TYPE : JACK_DEFAULT_MIDI_TYPE,
                                   (recorder ? JackPortIsInput : JackPortIsOutput) | (physical ? JackPortIsPhysical : 0),
                                   0);
        recording.assign (recorder ? (size_t) (48000 * 20) : 0, 0.0f);
        jack_set_process_callback (client, recorder ? recordCallback : sendCallback, this);
        jack_activate (client);
    }

    ~TestClient()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    bool ok() const { return client != nullptr && port != nullptr; }
    juce::String portName() const { return juce::CharPointer_UTF8 (jack_port_name (port)); }
    jack_client_t* get() const { return client; }

    struct Note
    {
        int cycle; // cycles after the schedule starts
        int frame; // inside that cycle
        juce::uint8 bytes[3];
    };

    /** Sender: plays the notes from the next cycle on; sentFrames fills as they go out. */
    void play (std::vector<Note> notes)
    {
        // The callback leaves the schedule alone while it is not playing.
        playing.store (false);
        juce::Thread::sleep (50);
        schedule = std::move (notes);
        sentFrames.assign (schedule.size(), -1);
        sent.store (0);
        cycle.store (-1);
        playing.store (true);
    }

    int notesSent() const { return sent.load(); }
    std::vector<juce::int64> sentFrames; // on the server's frame clock

    /** Recorder: the input on the server's frame clock, from recordStart on. */
    std::vector<float> recording;
    std::atomic<juce::int64> recordStart { -1 };

private:
    static int sendCallback (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<TestClient*> (arg);
        void* buffer = jack_port_get_buffer (self.port, frames);
        jack_midi_clear_buffer (buffer);
        if (! self.playing.load())
            return 0;
        const int c = self.cycle.fetch_add (1) + 1;
        const auto cycleStart = (juce::int64) jack_last_frame_time (self.client);
        for (size_t i = 0; i < self.schedule.size(); ++i)
            if (self.schedule[i].cycle == c &&
                jack_midi_event_write (buffer, (jack_nframes_t) self.schedule[i].frame, self.schedule[i].bytes, 3) == 0)
            {
                self.sentFrames[i] = cycleStart + self.schedule[i].frame;
                self.sent.fetch_add (1);
            }
        return 0;
    }

    static int recordCallback (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<TestClient*> (arg);
        const auto cycleStart = (juce::int64) jack_last_frame_time (self.client);
        if (self.recordStart.load() < 0)
            self.recordStart.store (cycleStart);
        const auto* in = (const float*) jack_port_get_buffer (self.port, frames);
        const auto at = cycleStart - self.recordStart.load();
        for (jack_nframes_t i = 0; in != nullptr && i < frames; ++i)
            if (at + (juce::int64) i < (juce::int64) self.recording.size())
                self.recording[(size_t) (at + (juce::int64) i)] = in[i];
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<Note> schedule;
    std::atomic<int> cycle { -1 };
    std::atomic<int> sent { 0 };
    std::atomic<bool> playing { false };
};

juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (5000);
    return output;
}

/** The saved device set-up that opens the JACK device on output. */
juce::XmlElement jackState (const juce::String& output)
{
    auto state = testjack::deviceSetup (output);
    return state;
}

/** True once the server has port connected to otherPort; the clients' own views of the
    graph follow later, and on a busy machine a change can take a while to settle. */
bool connectedSoon (jack_client_t* client, const char* port, const juce::String& otherPort)
{
    for (int waited = 0; waited < 3000; waited += 20)
    {
        const char** connections = jack_port_get_all_connections (client, jack_port_by_name (client, port));
        bool found = false;
        for (int i = 0; connections != nullptr && connections[i] != nullptr; ++i)
            found = found || otherPort == juce::CharPointer_UTF8 (connections[i]);
        if (connections != nullptr)
            jack_free (connections);
        if (found)
            return true;
        juce::Thread::sleep (20);
    }
    return false;
}

TestClient::Note noteOn (int cycle, int frame, int note, int velocity)
{
    return { cycle, frame, { 0x99, (juce::uint8) note, (juce::uint8) velocity } };
}
} // namespace

/** 40 note-ons, each on another frame of its cycle: every hit sounds the same number of
    frames after its note-on, within one period. */
TEST (JackMidi, EveryHitSoundsTheSameTimeAfterItsNoteOn)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    // A sample that sounds from its first frame and ends long before the next note.
    AudioEngine engine;
    EngineDevice engineDevice { engine };
    SampleBank bank;
    SampleEntry sample;
    sample.sampleRate = 48000.0;
    sample.left.assign (1500, 0.5f);
    sample.right = sample.left;
    sample.peak = 0.5f;
    for (auto& list : bank.lists[(size_t) piece::snare])
        list.push_back (sample);
    engine.swapSampleBank (bank);
    midimap::publishMidiMap (defaultMidiMap(), EngineTestAccess (engine).noteMap);

    const auto state = jackState (output);
    ASSERT_TRUE (engineDevice.open (&state).isEmpty());
    auto* device = engineDevice.getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const auto client = jackdevice::clientNameOf (device);
    ASSERT_TRUE (client.startsWith ("Tiskalon Studio")) << client;
    const int period = device->getCurrentBufferSizeSamples();

    // The port is a MIDI port in the graph.
    const auto ports = juce::StringArray::fromLines (runTool ({ "jack_lsp", "-t" }));
    const int midiLine = ports.indexOf (client + ":midi_in");
    ASSERT_GE (midiLine, 0) << ports.joinIntoString ("\n");
    EXPECT_EQ (ports[midiLine + 1].trim(), "8 bit raw midi");

    TestClient sender ("tiskalon-test-send", false), recorder ("tiskalon-test-record", true);
    ASSERT_TRUE (sender.ok() && recorder.ok());
    ASSERT_EQ (jack_connect (sender.get(), sender.portName().toRawUTF8(), (client + ":midi_in").toRawUTF8()), 0);
    ASSERT_EQ (jack_connect (recorder.get(), (client + ":out_1").toRawUTF8(), recorder.portName().toRawUTF8()), 0);
    ASSERT_TRUE (connectedSoon (sender.get(), sender.portName().toRawUTF8(), client + ":midi_in"));
    ASSERT_TRUE (connectedSoon (recorder.get(), recorder.portName().toRawUTF8(), client + ":out_1"));
    juce::Thread::sleep (300); // the gains fade in from the device start

    // 53 and the period share no factor: 40 different frames.
    std::vector<TestClient::Note> notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back (noteOn (4 + 12 * i, (7 + 53 * i) % period, 38, 127));

    // A cycle that some client did not finish in time (the server reports an xrun to
    // every client) leaves stale audio in the recorder's input: such a run says nothing
    // about the program, and is repeated. On an idle machine the first run counts.
    std::vector<juce::int64> delays;
    int attempts = 0;
    for (bool measured = false; ! measured && attempts < 4; ++attempts)
    {
        const int xrunsBefore = device->getXRunCount();
        sender.play (notes);
        for (int waited = 0; sender.notesSent() < 40 && waited < 30000; waited += 10)
            juce::Thread::sleep (10);
        ASSERT_EQ (sender.notesSent(), 40);
        juce::Thread::sleep (200);
        if (device->getXRunCount() != xrunsBefore)
            continue;

        delays.clear();
        const auto start = recorder.recordStart.load();
        for (const auto sentAt : sender.sentFrames)
        {
            const auto from = sentAt - start - period; // an onset before its note would be a fault too
            juce::int64 onset = -1;
            for (auto i = std::max<juce::int64> (0, from); i < from + 3 * period && onset < 0; ++i)
                if (i < (juce::int64) recorder.recording.size() && std::abs (recorder.recording[(size_t) i]) > 1.0e-4f)
                    onset = i;
            ASSERT_GE (onset, 0) << "no sound after the note-on at frame " << sentAt;
            delays.push_back (onset - (sentAt - start));
        }
        measured = true;
    }
    if (delays.empty())
        GTEST_SKIP() << "the server reported xruns in every run: the machine is too busy to measure";

    const auto [shortest, longest] = std::minmax_element (delays.begin(), delays.end());
    RecordProperty ("delay_frames_min", (int) *shortest);
    RecordProperty ("delay_frames_max", (int) *longest);
    std::cout << "note-on to sound: " << *shortest << " to " << *longest << " frames (period " << period << ", run "
              << attempts << ")\n";
    EXPECT_GE (*shortest, 0);
    EXPECT_LE (*longest - *shortest, 2);
    EXPECT_LE (*longest, period + 2);
}

/** MIDI learn takes a note that came through JACK, and the MIDI row names the source. */
TEST (JackMidi, MidiLearnTakesANoteFromJack)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    settingstest::TempDataFolder data;
    ASSERT_TRUE (jackState (output).writeTo (data.file (appdata::audioFile)));
    PlayPage page;
    const auto client = jackdevice::clientNameOf (page.getSession().getDeviceManager().getCurrentAudioDevice());
    ASSERT_TRUE (client.isNotEmpty());

    TestClient sender ("tiskalon-test-learn", false);
    ASSERT_TRUE (sender.ok());
    ASSERT_EQ (jack_connect (sender.get(), sender.portName().toRawUTF8(), (client + ":midi_in").toRawUTF8()), 0);
    ASSERT_TRUE (connectedSoon (sender.get(), sender.portName().toRawUTF8(), client + ":midi_in"));

    page.getPieceSelector().setSelectedId (piece::tom2 + 1, juce::sendNotificationSync);
    page.getLearnButton().triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getSession().getMidiLearn().isLearnActive(); }, 3000));

    // Struck again if it got lost, as a drummer would: on a busy server a cycle that a
    // client did not finish in time drops what it carried.
    for (int strike = 0; strike < 5 && page.getSession().getMidiLearn().isLearnActive(); ++strike)
    {
        sender.play ({ noteOn (2, 101, 60, 90) });
        testsupport::pumpUntil (
            [&]
            {
                page.timerCallback();
                return ! page.getSession().getMidiLearn().isLearnActive();
            },
            3000);
    }
    ASSERT_FALSE (page.getSession().getMidiLearn().isLearnActive());

    const auto mapped = page.getSession().getMidiLearn().midiMap.find (mapKey (10, 60));
    ASSERT_NE (mapped, page.getSession().getMidiLearn().midiMap.end());
    EXPECT_EQ (mapped->second, piece::tom2);
    EXPECT_EQ (page.getStatusLine().getText(), MidiLearn::assignedText (piece::tom2, 10, 60));
    EXPECT_EQ (EngineTestAccess (page.getSession().getEngine()).noteMap[(size_t) mapKey (10, 60)].load(), piece::tom2);
    EXPECT_TRUE (page.getMidiConnectionLine().getText().contains ("JACK MIDI"))
        << page.getMidiConnectionLine().getText();
    EXPECT_TRUE (page.getMidiLog().getText().contains ("| Nota 60 | Velocity 90")) << page.getMidiLog().getText();

    // The learned note now plays the piece.
    for (int strike = 0; strike < 5 && EngineTestAccess (page.getSession().getEngine()).lastLayer[piece::tom2].load() == -1;
         ++strike)
    {
        sender.play ({ noteOn (2, 30, 60, 100) });
        testsupport::pumpUntil ([&] { return EngineTestAccess (page.getSession().getEngine()).lastLayer[piece::tom2].load() != -1; },
                                3000);
    }
    EXPECT_NE (EngineTestAccess (page.getSession().getEngine()).lastLayer[piece::tom2].load(), -1);
}

namespace
{
juce::ComboBox* listHolding (juce::Component& parent, const juce::String& itemText)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i) == itemText)
                    return box;
        if (auto* deeper = listHolding (*child, itemText))
            return deeper;
    }
    return nullptr;
}

/** A JACK server of this test's own, so that stopping it disturbs no other test. It is
    stopped as a user stops one (SIGTERM), which also takes it out of JACK's shared
    registry of servers; a killed server would hold its place there for good. */
struct PrivateServer
{
    PrivateServer()
    {
        const char* old = std::getenv ("JACK_DEFAULT_SERVER");
        previous = old != nullptr ? old : "";
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        jack_set_error_function ([] (const char*) {}); // the probe's "cannot connect" while it waits
        jack_set_info_function ([] (const char*) {});
    }

    ~PrivateServer()
    {
        stop();
        setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
    }

    bool start()
    {
        const char* argv[] = { "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawnp (&pid, "jackd", &actions, nullptr, const_cast<char* const*> (argv), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (error != 0)
        {
            pid = -1;
            return false;
        }
        for (int waited = 0; waited < 10000; waited += 50)
        {
            jack_status_t status {};
            if (auto* probe = jack_client_open ("tiskalon-test-probe", JackNoStartServer, &status))
            {
                jack_client_close (probe);
                return true;
            }
            juce::Thread::sleep (50);
        }
        return false;
    }

    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
            pid = -1;
        }
    }

    juce::String name = "tiskalon-restart-" + juce::String ((int) getpid());
    juce::String previous;
    pid_t pid = -1;
};
} // namespace

/** The server stops while the program plays: the status strip says so; the server comes
    back and choosing its output in the audio window (open all along) plays again. */
TEST (JackMidi, TheDeviceOutlivesAServerThatStopsAndComesBack)
{
    testjack::useTestServer();
    PrivateServer server;
    if (! server.start())
        GTEST_SKIP() << "jackd did not start (JACK's registry holds a few servers at most)";

    settingstest::TempDataFolder data;
    ASSERT_TRUE (jackState ("system").writeTo (data.file (appdata::audioFile)));
    PlayPage page;
    auto& devices = page.getSession().getDeviceManager();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    page.timerCallback();
    ASSERT_TRUE (page.getAudioDeviceLine().getText().startsWith ("JACK |")) << page.getAudioDeviceLine().getText();

    // The audio window open before, as a user checking the device would have it.
    page.getAudioButton().triggerClick();
    testsupport::pumpMessages (200);

    server.stop();
    EXPECT_TRUE (testsupport::pumpUntil (
        [&]
        {
            page.timerCallback();
            return page.getStatisticsLine().getText() == "Sin audio";
        },
        10000))
        << page.getStatisticsLine().getText();
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

    ASSERT_TRUE (server.start());
    page.getAudioButton().triggerClick();
    juce::ComboBox* outputs = nullptr;
    ASSERT_TRUE (testsupport::pumpUntil (
        [&]
        {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && outputs == nullptr; ++i)
                outputs = listHolding (*juce::TopLevelWindow::getTopLevelWindow (i), "system");
            return outputs != nullptr;
        },
        5000))
        << "the audio window lists no JACK output";
    for (int i = 0; i < outputs->getNumItems(); ++i)
        if (outputs->getItemText (i) == "system")
            outputs->setSelectedId (outputs->getItemId (i), juce::sendNotificationSync);

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return devices.getCurrentAudioDevice() != nullptr; }, 5000));
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    EngineTestAccess (page.getSession().getEngine()).outputPeakHold = 0.0f;
    EngineTestAccess (page.getSession().getEngine()).testHit = piece::snare * 128 + 127;
    EXPECT_TRUE (testsupport::pumpUntil (
        [&] { return EngineTestAccess (page.getSession().getEngine()).outputPeakHold.load() > 0.01f; }, 5000));
    page.timerCallback();
    EXPECT_TRUE (page.getStatisticsLine().getText().startsWith ("CPU audio: ")) << page.getStatisticsLine().getText();
}

/** A drum module that shows up as a hardware MIDI port is connected at start; a port the
    user connects is connected again when the device is opened anew. */
TEST (JackMidi, HardwarePortsAreConnectedAndUserConnectionsKept)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    // As a2jmidid and PipeWire present a module: a MIDI output marked physical.
    jack_status_t status {};
    auto* module = jack_client_open ("tiskalon-test-module", JackNoStartServer, &status);
    ASSERT_NE (module, nullptr);
    auto* capture =
        jack_port_register (module, "capture", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput | JackPortIsPhysical, 0);
    ASSERT_NE (capture, nullptr);
    ASSERT_EQ (jack_activate (module), 0);

    AudioEngine engine;
    EngineDevice engineDevice { engine };
    const auto state = jackState (output);
    ASSERT_TRUE (engineDevice.open (&state).isEmpty());
    auto& devices = engineDevice.getDeviceManager();
    const auto midiIn = jackdevice::clientNameOf (devices.getCurrentAudioDevice()) + ":midi_in";
    EXPECT_TRUE (connectedSoon (module, "tiskalon-test-module:capture", midiIn));

    TestClient patched ("tiskalon-test-patched", false);
    ASSERT_TRUE (patched.ok());
    ASSERT_EQ (jack_connect (patched.get(), patched.portName().toRawUTF8(), midiIn.toRawUTF8()), 0);
    ASSERT_TRUE (connectedSoon (patched.get(), patched.portName().toRawUTF8(), midiIn));

    // Closed and opened again (as a change in the audio window does): a new client, with
    // both connections.
    devices.closeAudioDevice();
    devices.restartLastAudioDevice();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    const auto midiInAgain = jackdevice::clientNameOf (devices.getCurrentAudioDevice()) + ":midi_in";
    EXPECT_TRUE (connectedSoon (module, "tiskalon-test-module:capture", midiInAgain));
    EXPECT_TRUE (connectedSoon (patched.get(), patched.portName().toRawUTF8(), midiInAgain));

    devices.closeAudioDevice();
    jack_deactivate (module);
    jack_client_close (module);
}

/** Pad conditioning on JACK MIDI: a head's ring inside the retrigger mask and a tom fired by
    the kick's shake are dropped before they sound, and the take holds only what sounded. */
TEST (JackMidi, TheRetriggerMaskAndCrosstalkDropStrikesBeforeTheySound)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    settingstest::TempDataFolder data;
    ASSERT_TRUE (jackState (output).writeTo (data.file (appdata::audioFile)));
    PlayPage page;
    auto* device = page.getSession().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const auto client = jackdevice::clientNameOf (device);
    const int period = device->getCurrentBufferSizeSamples();
    const double rate = device->getCurrentSampleRate();

    PadConditioning c;
    c.pads[piece::snare].maskMs = 20.0f;
    c.pads[piece::tom1].crosstalkMs = 10.0f;
    c.pads[piece::tom1].crosstalkPercent = 20;
    c.pads[piece::tom1].crosstalkFrom = 1u << piece::kick;
    ASSERT_TRUE (page.getSession().getMidiLearn().setPadConditioning (c));

    std::array<int, piece::count> hits {};
    const int listener = page.getSession().getEngineEvents().addListener (
        [&hits] (const EngineEvent& e)
        {
            if (e.kind == EngineEvent::Kind::hit && piece::isValid (e.piece))
                ++hits[(size_t) e.piece];
        });

    TestClient sender ("tiskalon-test-pads", false);
    ASSERT_TRUE (sender.ok());
    ASSERT_EQ (jack_connect (sender.get(), sender.portName().toRawUTF8(), (client + ":midi_in").toRawUTF8()), 0);
    ASSERT_TRUE (connectedSoon (sender.get(), sender.portName().toRawUTF8(), client + ":midi_in"));
    // An unmapped note first: a new connection's first cycle can come too early for the port.
    sender.play ({ noteOn (2, 10, 60, 50) });
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return sender.notesSent() == 1; }, 10000));
    juce::Thread::sleep (200);

    // Each strike at an exact frame after the first: cycle and frame from a frame count.
    const auto at = [period] (juce::int64 frames, int note, int velocity)
    { return noteOn (4 + (int) (frames / period), (int) (frames % period), note, velocity); };
    const auto ms = [rate] (double milliseconds) { return (juce::int64) std::llround (milliseconds * rate / 1000.0); };
    std::vector<TestClient::Note> notes { at (0, 38, 100),           at (ms (8.0), 38, 20),   // ring in the mask
                                          at (ms (500.0), 36, 110),  at (ms (503.0), 48, 12), // the kick's shake
                                          at (ms (1000.0), 36, 110), at (ms (1003.0), 48, 60) };

    auto& takes = page.getSession().getTakes();
    page.getTransport().recordButton.onClick();
    ASSERT_TRUE (takes.isRecording());
    const int xrunsBefore = device->getXRunCount();
    sender.play (notes);
    ASSERT_TRUE (testsupport::pumpUntil (
        [&]
        {
            page.timerCallback();
            return sender.notesSent() == (int) notes.size();
        },
        20000));
    testsupport::pumpMessages (300);
    page.timerCallback();
    page.getTransport().recordButton.onClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.getStatusLine().getText().startsWith ("Toma guardada: "); }, 10000))
        << page.getStatusLine().getText();
    page.getSession().getEngineEvents().removeListener (listener);
    if (device->getXRunCount() != xrunsBefore)
        GTEST_SKIP() << "the server reported xruns: a cycle's MIDI may have been lost before the program saw it";

    // What sounded: one snare, two kicks, the strong tom.
    EXPECT_EQ (hits[piece::snare], 1);
    EXPECT_EQ (hits[piece::kick], 2);
    EXPECT_EQ (hits[piece::tom1], 1);

    // What the take holds: the same strikes and nothing of the dropped ones.
    ASSERT_FALSE (takes.getTakes().empty());
    const auto take = readTakeFile (takes.getTakes().front().file);
    ASSERT_TRUE (take.has_value());
    std::map<int, std::vector<int>> velocities; // note -> velocities of its note-ons
    for (const auto& m : take->performance.messages)
        if (m.message.isNoteOn (false))
            velocities[m.message.getNoteNumber()].push_back (m.message.getVelocity());
    EXPECT_EQ (velocities[38], std::vector<int> { 100 });
    EXPECT_EQ (velocities[36], (std::vector<int> { 110, 110 }));
    EXPECT_EQ (velocities[48], std::vector<int> { 60 });

    // The MIDI view marks the dropped strikes on their lines.
    const auto log = page.getMidiLog().getText();
    EXPECT_TRUE (log.contains ("| Nota 38 | Velocity 20 | descartado: redisparo")) << log;
    EXPECT_TRUE (log.contains ("| Nota 48 | Velocity 12 | descartado: diafonia")) << log;
}

/** A drum module that appears on the server after the start (5 s later, as one switched on
    late) is connected to midi_in and sounds; unplugged and plugged in again, it sounds again. */
TEST (JackMidi, AModulePortThatAppearsLaterIsConnectedEachTime)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    settingstest::TempDataFolder data;
    ASSERT_TRUE (jackState (output).writeTo (data.file (appdata::audioFile)));
    PlayPage page;
    auto* device = page.getSession().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const auto midiIn = jackdevice::clientNameOf (device) + ":midi_in";
    testsupport::pumpMessages (5000);

    for (const char* round : { "first", "back again" })
    {
        SCOPED_TRACE (round);
        std::atomic<int> snares { 0 };
        const int listener = page.getSession().getEngineEvents().addListener (
            [&snares] (const EngineEvent& e)
            {
                if (e.kind == EngineEvent::Kind::hit && e.piece == piece::snare)
                    ++snares;
            });
        {
            TestClient module ("tiskalon-test-late-module", false, true);
            ASSERT_TRUE (module.ok());
            bool connected = false;
            ASSERT_TRUE (testsupport::pumpUntil (
                [&]
                {
                    connected = jack_port_connected_to (jack_port_by_name (module.get(), module.portName().toRawUTF8()),
                                                        midiIn.toRawUTF8());
                    return connected;
                },
                5000))
                << module.portName() << " was not connected to " << midiIn;

            // Struck again if a cycle got lost on a busy server, as a drummer would.
            for (int strike = 0; strike < 5 && snares.load() == 0; ++strike)
            {
                module.play ({ noteOn (2, 20, 38, 100) });
                testsupport::pumpUntil (
                    [&]
                    {
                        page.timerCallback();
                        return snares.load() > 0;
                    },
                    2000);
            }
            EXPECT_GT (snares.load(), 0);

            // Disconnected by the user in a patchbay, it stays so when some other port appears.
            if (juce::String (round) == "first")
            {
                ASSERT_EQ (jack_disconnect (module.get(), module.portName().toRawUTF8(), midiIn.toRawUTF8()), 0);
                TestClient other ("tiskalon-test-other", true);
                ASSERT_TRUE (other.ok());
                testsupport::pumpMessages (500);
                EXPECT_FALSE (jack_port_connected_to (jack_port_by_name (module.get(), module.portName().toRawUTF8()),
                                                      midiIn.toRawUTF8()));
            }
        } // the module goes away
        page.getSession().getEngineEvents().removeListener (listener);
        testsupport::pumpMessages (300);
    }
    EXPECT_TRUE (page.getMidiConnectionLine().getText().contains ("JACK MIDI")) << page.getMidiConnectionLine().getText();
    // The MIDI chip of the top bar names the source too, in the MIDI colour, when no device
    // of the list is open.
    if (! page.getSession().isMidiInputOpen())
    {
        EXPECT_EQ (page.getMidiDeviceSelector().getText(), "");
        EXPECT_EQ (page.getMidiDeviceSelector().getTextWhenNothingSelected(), "JACK MIDI");
        EXPECT_EQ (page.getMidiLabel().findColour (juce::Label::textColourId), juce::Colour (0xFF20B9D4));
    }
}
#endif
