/*
 * Runs the command-line render tool on small MIDI files written on the spot and judges it by its
 * exit code, its printed figures and the WAV it leaves behind. The tests share helpers but no
 * state: a test writes its input into its own temporary folder, passes the paths as flags to
 * runTool, checks the exit code, and then reads the figures or loads the WAV with readWav. Input
 * files must be closed before the tool starts, because the streams that write them are buffered.
 * Expected frames are worked out here from the tempo and sample rate, and sounds are told apart by
 * their level in chosen time windows.
 */
#include "RenderToolRun.h"
#include "support/EngineTestAccess.h"

#include "engine/AudioEngine.h"
#include "engine/MixValues.h"
#include "kits/KitFixtures.h"
#include "kits/KitImport.h"
#include "settings/Presets.h"
#include "support/SineFit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace
{
using rendertool::renderTool;
using rendertool::runTool;
using rendertool::ToolRun;

/** A temporary folder for one test, removed afterwards. */
struct TempFolder
{
    // The UUID gives each test a folder of its own, so tests running at the same time do not meet.
    // The path is settled here as a member initialiser, before the constructor body creates the
    // folder.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tiskalon-render-test-" + juce::Uuid().toString(), "", false);
    TempFolder() { dir.createDirectory(); }
    // Also runs when an ASSERT returns early from the test, so a failed render leaves no files
    // behind. The whole tree goes, including kits and WAVs written below it.
    ~TempFolder() { dir.deleteRecursively(); }
};

// At the 120 bpm used throughout, a quarter lasts 0.5 s, so one second is 1920 ticks. writeMidi
// and the odd-tick test rely on that figure.
constexpr int ticksPerQuarter = 960;

/** Two bars of a rock groove at 120 bpm on channel 10 (kick, snare, eighth-note hi-hats,
    open hi-hat on the last eighth), then a crash on beat 9 held until 4.5 s. */
juce::MidiFile makeGroove (double& crashSeconds, double& endSeconds)
{
    juce::MidiMessageSequence track;
    // The tempo is given in microseconds per quarter: 500000 is 0.5 s, or 120 bpm. It sits at tick
    // 0 so that it governs everything after it.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

    // Adds the note-on and its note-off as a pair, with times in ticks. The hits use 100 ticks,
    // about 52 ms, which is shorter than the 480 ticks between eighths, so a note is released
    // before the same note strikes again.
    auto note = [&track] (int noteNumber, int velocity, double tick, double lengthTicks)
    {
        track.addEvent (juce::MidiMessage::noteOn (10, noteNumber, (juce::uint8) velocity), tick);
        track.addEvent (juce::MidiMessage::noteOff (10, noteNumber), tick + lengthTicks);
    };

    for (int eighth = 0; eighth < 16; ++eighth)
    {
        // An eighth is 480 ticks, or 0.25 s. The sixteenth one starts at tick 7200 (3.75 s), and
        // the crash follows at tick 7680 (4 s).
        const double tick = eighth * ticksPerQuarter / 2.0;
        // On-beat eighths have velocity 100 and off-beat ones 70. Index 15 swaps the closed hi-hat
        // (42) for the open one (46), so there are still 16 hi-hat hits in total.
        note (eighth == 15 ? 46 : 42, 70 + (eighth % 2 == 0 ? 30 : 0), tick, 100);
        // Indices 0, 4, 8 and 12 get a kick, and the next test picks 2, 6, 10 and 14 for the
        // snare. That makes four of each, which the expected hit count of 25 depends on.
        if (eighth % 4 == 0)
            note (36, 120, tick, 100);
        if (eighth % 4 == 2)
            note (38, 110, tick, 100);
    }
    // A note-on with velocity 0 is a note-off, not a hit.
    track.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 0), 7.5 * ticksPerQuarter);
    // An unmapped note (channel 1) plays nothing.
    track.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 7.5 * ticksPerQuarter);
    note (49, 127, 8 * ticksPerQuarter, 1 * ticksPerQuarter);                  // 4 s
    track.addEvent (juce::MidiMessage::noteOff (10, 49), 9 * ticksPerQuarter); // 4.5 s
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);
    // These must agree with the ticks above: 8 * 960 / 1920 = 4.0 s for the crash and 9 * 960 /
    // 1920 = 4.5 s for the last event. The expected render length is computed from them, so moving
    // a note means changing them too.
    crashSeconds = 4.0;
    endSeconds = 4.5;
    return file;
}
} // namespace

// Checks the whole path once per rate and block size: the figures printed, the WAV format, its
// exact length, its levels and the silence at its end.
TEST (RenderTool, RendersAGrooveWithTheBuiltInKit)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    TempFolder temp;
    double crashSeconds = 0.0, endSeconds = 0.0;
    const auto midiFile = temp.dir.getChildFile ("groove.mid");
    {
        // makeGroove also fills in crashSeconds and endSeconds, which the length check needs
        // later. The enclosing block ends the stream's life, and so flushes the file, before the
        // tool opens it.
        const auto groove = makeGroove (crashSeconds, endSeconds);
        juce::FileOutputStream out (midiFile);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (groove.writeTo (out));
    }

    struct Case
    {
        int rate, block;
    };
    // The two cases differ in both rate and block size, so a length that merely happened to suit
    // one of them would fail on the other.
    for (const auto& c : { Case { 48000, 256 }, Case { 44100, 64 } })
    {
        const auto wavFile = temp.dir.getChildFile ("groove-" + juce::String (c.rate) + ".wav");
        const auto run = runTool ({ "--midi", midiFile.getFullPathName(), "--out", wavFile.getFullPathName(), "--rate",
                                    juce::String (c.rate), "--block", juce::String (c.block) });
        // Stops the test here on failure, since the figures and the WAV read below mean nothing
        // after a failed run. The tool's own output becomes the failure message.
        ASSERT_EQ (run.exitCode, 0) << run.output;
        for (const char* name : { "audio_seconds", "cpu_seconds", "realtime_factor", "hits" })
            EXPECT_EQ (run.figures.count (name), 1u) << name << " missing in\n" << run.output;
        EXPECT_EQ (run.figures.at ("hits"), "25"); // 16 hi-hats, 4 kicks, 4 snares, 1 crash

        // The length: the MIDI file, then until the crash (the longest sound, 1.2 s) has ended.
        const auto midiFrames = (juce::int64) std::ceil (endSeconds * c.rate);
        // At 48000 Hz the file lasts 216000 frames, the crash starts at 192000 and ends at 192000
        // + 57600 = 249600.
        const auto crashStart = (juce::int64) (crashSeconds * c.rate); // on its own frame, not its block's
        const auto crashEnd = crashStart + (juce::int64) std::floor (1.2 * c.rate); // the frame it is freed at
        // The ring-out is counted in whole blocks after the file's end, and the block in which the
        // crash ends is included. At 48000 Hz with blocks of 256, (249600 - 216000) / 256 is 131
        // in integer division, plus 1 makes 132 blocks or 33792 frames, so 249792 in all. At 44100
        // Hz with blocks of 64 it is 483 blocks and 229362 frames.
        const auto expectedFrames = midiFrames + ((crashEnd - midiFrames) / c.block + 1) * c.block;

        juce::WavAudioFormat wav;
        // The reader takes over the input stream, and the true flag has the stream deleted if no
        // reader can be made for it.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (wavFile), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, (double) c.rate);
        EXPECT_EQ (reader->lengthInSamples, expectedFrames);
        EXPECT_EQ (run.figures.at ("frames"), juce::String (expectedFrames));

        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        float peak = 0.0f;
        // Tracked apart from the peak because std::max (peak, NaN) returns peak: a NaN sample
        // would slip through the level checks unnoticed.
        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const float v = audio.getSample (ch, i);
                finite = finite && std::isfinite (v);
                peak = std::max (peak, std::abs (v));
            }
        EXPECT_TRUE (finite);
        // The upper bound shows that the output stays below full scale, and the lower one that the
        // render is not silence.
        EXPECT_LE (peak, 0.95f);
        EXPECT_GT (peak, 0.01f);
        // The crash rings through the ring-out and is silent at its very end.
        EXPECT_GT (audio.getMagnitude (0, (int) midiFrames, c.rate / 10), 0.0f);
        // Exactly zero, not just quiet: the crash is gone from its last frame on. At 48000 Hz this
        // covers the 192 frames from 249600 to 249792.
        EXPECT_EQ (audio.getMagnitude (0, (int) crashEnd, (int) (expectedFrames - crashEnd)), 0.0f);
    }
}

// Feeds the tool one faulty command line after another and expects a failing exit code, a message
// that names the problem, and no output file.
TEST (RenderTool, RejectsBadInputWithAClearMessage)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    TempFolder temp;
    const auto notMidi = temp.dir.getChildFile ("noise.mid");
    // The file exists and has the right extension but no MIDI header, so it gets past the check
    // for a missing file and has to be turned down for its content.
    ASSERT_TRUE (notMidi.replaceWithText ("this is not a MIDI file"));
    const auto missing = temp.dir.getChildFile ("missing.mid").getFullPathName();
    const auto out = temp.dir.getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray flags;
        // A fragment looked for in the tool's whole output, so the wording around it may change
        // without breaking the test.
        const char* message;
    };
    // Rows with a faulty flag also name a missing MIDI file, so the flag's message must appear
    // although the input could not be read either. The numbers take two paths: "fast" and "-4" are
    // turned down as not being whole numbers, while "0" is one and gets the message about the
    // range.
    const Case cases[] = {
        { { "--midi", missing, "--out", out }, "not found" },
        { { "--midi", notMidi.getFullPathName(), "--out", out }, "not a valid Standard MIDI File" },
        { { "--midi", missing }, "--out is required" },
        { { "--out", out }, "--midi is required" },
        { { "--midi", missing, "--out", out, "--bogus" }, "unknown argument '--bogus'" },
        { { "--midi", missing, "--out", out, "--rate", "fast" }, "--rate expects a whole number" },
        { { "--midi", missing, "--out", out, "--rate", "0" }, "--rate must lie in" },
        { { "--midi", missing, "--out", out, "--block", "-4" }, "--block expects a whole number" },
        { { "--midi", missing, "--out", out, "--block" }, "--block needs a value" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.flags);
        EXPECT_NE (run.exitCode, 0) << c.flags.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << c.flags.joinIntoString (" ") << "\n" << run.output;
    }
    // Checked once after the loop: all the rows that give --out use the same path, so a file left
    // by any one of them would show up here.
    EXPECT_FALSE (juce::File (out).exists());
}

namespace
{
/** A file of one track on channel 10: the given messages at the given seconds (120 bpm, 960 ticks). */
juce::File writeMidi (const juce::File& file, const std::vector<std::pair<double, juce::MidiMessage>>& events)
{
    // addEvent keeps the sequence sorted by time, and events with equal times stay in the order
    // they were added. Callers may therefore list events out of order, while a controller listed
    // before a note at the same second still comes first.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& [seconds, message] : events)
        track.addEvent (message, seconds * 2.0 * ticksPerQuarter);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (track);
    // A FileOutputStream on an existing file continues at its end, so each call needs a name not
    // yet used in the folder. The stream closes as the function returns, so the returned file is
    // ready for the tool.
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    // An unreadable file yields a buffer of two channels and no samples instead of a failure.
    // Callers have to check the length or the level themselves before they rely on the content.
    juce::AudioBuffer<float> audio (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
    if (reader != nullptr)
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

// Renders the same crash with and without a grab and compares the level just after the moment of
// the grab.
TEST (RenderTool, AnEdgeGrabStopsTheCrash)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();
    TempFolder temp;

    // Crash 1 hit, grabbed (key pressure 120 on its note) 0.5 s later and released; the
    // same file without the grab rings on.
    std::vector<std::pair<double, juce::MidiMessage>> events { { 0.0, juce::MidiMessage::noteOn (10, 49, (juce::uint8) 110) },
                                                               { 0.1, juce::MidiMessage::noteOff (10, 49) },
                                                               { 1.0, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 1) } };
    // Written before the grab is added to the shared list, so the two files differ in the pressure
    // events alone. The faint kick at 1.0 s puts the end of both files past the 0.9 s that are
    // rendered, so it is heard in neither.
    const auto free = writeMidi (temp.dir.getChildFile ("free.mid"), events);
    // Added after the 1.0 s note in the list, but writeMidi sorts by time, so both pressure
    // messages land between the crash and that note.
    events.push_back ({ 0.5, juce::MidiMessage::aftertouchChange (10, 49, 120) });
    events.push_back ({ 0.6, juce::MidiMessage::aftertouchChange (10, 49, 0) });
    const auto grabbed = writeMidi (temp.dir.getChildFile ("grabbed.mid"), events);

    std::map<juce::String, juce::AudioBuffer<float>> renders;
    for (const auto& [name, midi] : { std::pair { "free", free }, std::pair { "grabbed", grabbed } })
    {
        const auto wav = temp.dir.getChildFile (juce::String (name) + ".wav");
        const auto run = runTool ({ "--midi", midi.getFullPathName(), "--out", wav.getFullPathName(), "--seconds", "0.9" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The press at 0.5 s counts as one choke. The pressure of 0 at 0.6 s is the release and
        // must not count as a second one.
        EXPECT_EQ (run.figures.at ("choke_events"), juce::String (name) == "grabbed" ? "1" : "0");
        renders[name] = readWav (wav);
    }

    // From 15 ms after the block of the grab (256 frames at 48 kHz) on.
    const int from = 24000 + 256 + 720, span = 4800;
    const float ringing = renders["free"].getMagnitude (0, from, span);
    // Makes sure the free crash is still audible here. Without it, the comparison below would say
    // little about the choke.
    EXPECT_GT (ringing, 0.01f);
    // A thousandth of the free level is 60 dB down.
    EXPECT_LT (renders["grabbed"].getMagnitude (0, from, span), ringing * 0.001f);
}

// Covers the pedal switch --cc4, the key map given with --mapping, the fallback to the factory
// map, and a wrong value for --cc4.
TEST (RenderTool, MappingFileAndPedalFollowTheLiveInput)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();
    TempFolder temp;

    // The pedal closes while an open hi-hat rings: with CC4 on both movements reach
    // the engine as pedal events and the closing chokes the ringing sound; with it
    // off only the hit does and the open sound rings on.
    const auto hats =
        writeMidi (temp.dir.getChildFile ("hats.mid"), { { 0.0, juce::MidiMessage::controllerEvent (10, 4, 0) },
                                                         { 0.0, juce::MidiMessage::noteOn (10, 46, (juce::uint8) 110) },
                                                         { 0.25, juce::MidiMessage::controllerEvent (10, 4, 127) },
                                                         { 0.5, juce::MidiMessage::noteOff (10, 46) } });
    std::map<juce::String, juce::AudioBuffer<float>> renders;
    for (const char* cc4 : { "on", "off" })
    {
        const auto wav = temp.dir.getChildFile (juce::String ("hats-") + cc4 + ".wav");
        const auto run = runTool ({ "--midi", hats.getFullPathName(), "--out", wav.getFullPathName(), "--cc4", cc4 });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The hit count is the same with the pedal on and off: a pedal movement is counted in
        // pedal_events, not as a hit.
        EXPECT_EQ (run.figures.at ("hits"), "1");
        EXPECT_EQ (run.figures.at ("pedal_events"), juce::String (cc4) == "on" ? "2" : "0");
        renders[cc4] = readWav (wav);
    }
    // Frame 14400, or 0.3 s. The window runs to frame 19200, still before the note-off at 0.5 s
    // (frame 24000), so the release of the note cannot explain a drop in level.
    const int afterClose = 48000 * 3 / 10; // 50 ms after the pedal closed
    const int span = 48000 / 10;
    // Cuts the window to the audio there is and reports silence if the render ends before it. A
    // choked render may be shorter, and reading past its end would be out of range.
    auto level = [&] (const juce::AudioBuffer<float>& audio)
    {
        const int n = std::min (span, audio.getNumSamples() - afterClose);
        return n > 0 ? audio.getMagnitude (0, afterClose, n) : 0.0f;
    };
    const float ringing = level (renders["off"]);
    EXPECT_GT (ringing, 0.001f);
    EXPECT_LT (level (renders["on"]), ringing * 0.25f);

    // A learned key (channel 2, note 50 -> Tom 1) plays through --mapping, and
    // the file's map replaces the factory one entirely.
    const auto tom =
        writeMidi (temp.dir.getChildFile ("tom.mid"), { { 0.0, juce::MidiMessage::noteOn (2, 50, (juce::uint8) 100) },
                                                        { 0.1, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100) },
                                                        { 0.5, juce::MidiMessage::noteOff (2, 50) } });
    const auto mapping = temp.dir.getChildFile ("mapping-v2.json");
    // The map holds a single entry. Since it replaces the factory map, the kick on note 36 has no
    // key under it and must stay silent.
    ASSERT_TRUE (mapping.replaceWithText ("{\r\n  \"n178\": 4\r\n}"));

    struct Case
    {
        juce::StringArray extraFlags;
        const char* hits;
        bool warns;
    };
    // All three rows expect one hit, so the count alone cannot tell the tom from the kick. The
    // level at the start, checked below, does that. The last row names a file that does not exist:
    // the run still succeeds, but with a warning.
    const Case cases[] = {
        { {}, "1", false },                                                                    // factory: the kick only
        { { "--mapping", mapping.getFullPathName() }, "1", false },                            // Tom 1 only
        { { "--mapping", temp.dir.getChildFile ("none.json").getFullPathName() }, "1", true }, // factory again
    };
    for (const auto& c : cases)
    {
        // All cases write to the same WAV, so each render has to be read before the next run
        // replaces it.
        const auto wav = temp.dir.getChildFile ("tom.wav");
        juce::StringArray flags { "--midi", tom.getFullPathName(), "--out", wav.getFullPathName() };
        flags.addArray (c.extraFlags);
        const auto run = runTool (flags);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.figures.at ("hits"), c.hits) << flags.joinIntoString (" ");
        EXPECT_EQ (run.output.contains ("using the factory map"), c.warns) << run.output;

        // Tom 1 sounds from the start, the kick only from 0.1 s.
        const auto audio = readWav (wav);
        // The kick comes at 0.1 s, which is frame 4800. The window stops at frame 4000, so any
        // sound in it belongs to the tom.
        const bool tomPlayed = audio.getMagnitude (0, 0, 4000) > 0.001f;
        // True for the middle row only: it passes a mapping and gets no warning. The first row has
        // no extra flags, and the last one warns and plays the factory map.
        EXPECT_EQ (tomPlayed, c.extraFlags.size() > 0 && ! c.warns) << flags.joinIntoString (" ");
    }

    const auto bad = runTool ({ "--midi", tom.getFullPathName(), "--out", "x.wav", "--cc4", "maybe" });
    EXPECT_NE (bad.exitCode, 0);
    EXPECT_TRUE (bad.output.contains ("--cc4 expects on or off")) << bad.output;
}

namespace
{
/** Renders the groove and returns the tool's run; the WAV goes to wavFile. */
ToolRun renderGroove (const juce::File& folder, const juce::File& wavFile, const juce::StringArray& extra)
{
    // Needed to call makeGroove, but not used afterwards: callers of this helper do not check the
    // length.
    double crashSeconds = 0.0, endSeconds = 0.0;
    const auto midiFile = folder.getChildFile ("groove.mid");
    // Written on the first call in a folder and reused after that, so several renders in one test
    // play the very same MIDI file. Opening it again for writing would append a second copy to it.
    if (! midiFile.existsAsFile())
    {
        const auto groove = makeGroove (crashSeconds, endSeconds);
        juce::FileOutputStream out (midiFile);
        groove.writeTo (out);
    }
    juce::StringArray flags { "--midi", midiFile.getFullPathName(), "--out", wavFile.getFullPathName() };
    flags.addArray (extra);
    // The exit code is left to the caller, since some tests expect this run to fail.
    return runTool (flags);
}

/** A mono WAV of a decaying tone, written with the framework's writer. */
void writeTone (const juce::File& file, float amplitude, double hz)
{
    // Kit paths such as snare/hard/01.wav name folders that do not exist yet, and the output
    // stream does not create them.
    file.getParentDirectory().createDirectory();
    // 9600 samples are 0.2 s at 48 kHz. The tone falls by a factor of e every 2000 samples, so it
    // ends at about 0.8 % of its starting level (e to the power of -4.8) and stops without a
    // marked click.
    std::vector<float> x (9600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] =
            amplitude * (float) (std::exp (-(double) i / 2000.0) * std::sin (6.283185307 * hz * (double) i / 48000.0));
    auto out = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 48000.0, 1, 24, {}, 0));
    // The writer deletes the stream it was given, so the unique_ptr must let go of it or it would
    // be deleted twice. The WAV is completed when the writer is destroyed at the end of the
    // function.
    out.release();
    const float* channels[] = { x.data() };
    writer->writeFromFloatArrays (channels, 1, (int) x.size());
}
} // namespace

// Plays the same groove with the built-in sounds and with a small kit, then compares the moments
// where the kit should and should not be heard.
TEST (RenderTool, PlaysAKitFolderAndReportsTheLoad)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    TempFolder temp;
    const auto kit = temp.dir.getChildFile ("Kit");
    // Two layers for the snare and one for the kick, three files in all, which is the number the
    // load report must give. The kit has no hi-hat or crash.
    writeTone (kit.getChildFile ("snare/hard/01.wav"), 0.6f, 330.0);
    writeTone (kit.getChildFile ("snare/medium/01.wav"), 0.3f, 330.0);
    writeTone (kit.getChildFile ("kick/hard/01.wav"), 0.8f, 55.0);

    const auto builtIn = temp.dir.getChildFile ("built-in.wav");
    const auto sampled = temp.dir.getChildFile ("sampled.wav");
    ASSERT_EQ (renderGroove (temp.dir, builtIn, {}).exitCode, 0);
    const auto run = renderGroove (temp.dir, sampled, { "--kit", kit.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Compares a whole line of the output, so extra text on the line or another count fails.
    EXPECT_TRUE (juce::StringArray::fromLines (run.output).contains ("kit=3 samples cargados")) << run.output;
    EXPECT_EQ (run.figures.at ("hits"), "25");

    // The kick and snare now come from the kit; the hi-hats and the crash stay synthetic.
    const auto a = readWav (builtIn), b = readWav (sampled);
    ASSERT_GT (b.getNumSamples(), 0);
    const int firstKick = 0, firstHiHatOnly = (int) (0.25 * 48000); // 120 bpm: the second eighth has only a hi-hat
    // Both windows start with the first kick and the first hi-hat together. The hi-hat is
    // synthetic in both, so the change in peak points to the kick.
    EXPECT_NE (a.getMagnitude (0, firstKick, 2000), b.getMagnitude (0, firstKick, 2000));
    EXPECT_GT (b.getMagnitude (0, firstKick, 2000), 0.01f);
    // The hi-hat starts at frame 12000. The kit's kick file holds 9600 frames and has run out by
    // then.
    EXPECT_GT (b.getMagnitude (0, firstHiHatOnly + 10, 200), 0.0f);
}

// Compares whole WAV files byte by byte, so even one differing sample or header field counts as a
// difference.
TEST (RenderTool, VariationsRenderAsAskedAndASeedRepeatsARender)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    // Three snare files of distinct pitch in every layer; a copy of the kit keeps the first alone.
    // The first is the median loudness of the hard layer, so both kits balance alike.
    TempFolder temp;
    const auto kit = temp.dir.getChildFile ("Kit"), firsts = temp.dir.getChildFile ("Firsts");
    for (const char* layerName : { "soft", "medium", "hard" })
        for (int i = 0; i < 3; ++i)
        {
            const auto name = juce::String ("snare/") + layerName + "/0" + juce::String (i + 1) + ".wav";
            // Amplitudes 0.6, 0.7 and 0.5 make the first file the middle one, and the pitches 200,
            // 260 and 320 Hz make a change of file show in the samples. The "Firsts" kit gets the
            // same first file under the same name.
            writeTone (kit.getChildFile (name), i == 0 ? 0.6f : (i == 1 ? 0.7f : 0.5f), 200.0 + 60.0 * i);
            if (i == 0)
                writeTone (firsts.getChildFile (name), 0.6f, 200.0);
        }
    writeTone (kit.getChildFile ("kick/hard/01.wav"), 0.8f, 55.0);
    writeTone (firsts.getChildFile ("kick/hard/01.wav"), 0.8f, 55.0);

    std::map<juce::String, juce::MemoryBlock> renders;
    // An ASSERT in here leaves the lambda, not the test. After a failed run the entry stays empty
    // and the comparisons below still happen, but the failure has already been recorded.
    const auto renderAs = [&] (const juce::String& name, const juce::File& kitFolder, const juce::StringArray& extra)
    {
        const auto wav = temp.dir.getChildFile (name + ".wav");
        auto flags = extra;
        flags.addArray ({ "--kit", kitFolder.getFullPathName() });
        const auto run = renderGroove (temp.dir, wav, flags);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_TRUE (wav.loadFileAsData (renders[name]));
    };
    renderAs ("first", kit, { "--variations", "first" });
    renderAs ("only firsts", firsts, {});
    renderAs ("random 5", kit, { "--variations", "random", "--seed", "5" });
    renderAs ("random 5 again", kit, { "--seed", "5" }); // random is the default
    renderAs ("random 6", kit, { "--variations", "random", "--seed", "6" });
    renderAs ("alternate", kit, { "--variations", "alternate" });

    // "Solo la primera" is the kit as it played when only a layer's first file sounded.
    EXPECT_EQ (renders["first"], renders["only firsts"]);
    EXPECT_EQ (renders["random 5"], renders["random 5 again"]);
    // The kick has a single file and the groove four snare hits, so there are few choices to
    // differ in. If the way files are drawn changes, two seeds could agree by chance and another
    // pair may be needed here.
    EXPECT_NE (renders["random 5"], renders["random 6"]);
    EXPECT_NE (renders["alternate"], renders["first"]);
    EXPECT_NE (renders["random 5"], renders["first"]);

    // No kit is passed, so the wrong value must be refused for itself.
    const auto bad = renderGroove (temp.dir, temp.dir.getChildFile ("bad.wav"), { "--variations", "shuffle" });
    EXPECT_NE (bad.exitCode, 0);
    EXPECT_TRUE (bad.output.contains ("--variations expects random, alternate or first")) << bad.output;
}

// A kit that was asked for but gives no samples must end the run with an error instead of a render
// with the built-in sounds.
TEST (RenderTool, AKitWithoutUsableSamplesFails)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    TempFolder temp;
    const auto kit = temp.dir.getChildFile ("Empty");
    kit.getChildFile ("snare/hard").createDirectory();
    // The folder layout and the extension are right and only the content is not audio, so the file
    // is found but cannot be used.
    kit.getChildFile ("snare/hard/x.wav").replaceWithText ("not audio");
    const auto out = temp.dir.getChildFile ("out.wav");

    const auto run = renderGroove (temp.dir, out, { "--kit", kit.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (juce::StringArray::fromLines (run.output).contains ("kit=No se encontraron WAV compatibles"))
        << run.output;
    EXPECT_FALSE (out.exists());

    // A folder that does not exist gets the same message as one without usable files.
    const auto missing = renderGroove (temp.dir, out, { "--kit", temp.dir.getChildFile ("nowhere").getFullPathName() });
    EXPECT_NE (missing.exitCode, 0);
    EXPECT_TRUE (missing.output.contains ("kit=No se encontraron WAV compatibles")) << missing.output;
}

// Guards the end of the file: a render that stops at the last event's time without playing the
// events on it would lose the final hit.
TEST (RenderTool, EveryEventSoundsEvenOnTheFilesLastTick)
{
    TempFolder temp;
    // A file whose last event is a note-on: a crash at 1 s with nothing after it, and a
    // file that holds a single note-on at its start.
    const auto endsOnCrash = writeMidi (temp.dir.getChildFile ("crash-at-end.mid"),
                                        { { 0.0, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100) },
                                          { 0.5, juce::MidiMessage::noteOff (10, 36) },
                                          { 1.0, juce::MidiMessage::noteOn (10, 49, (juce::uint8) 120) } });
    // Here the first event is also the last, so the file has a length of zero ticks and all of the
    // audio comes from the ring-out.
    const auto singleNote =
        writeMidi (temp.dir.getChildFile ("one-note.mid"), { { 0.0, juce::MidiMessage::noteOn (10, 38, (juce::uint8) 90) } });

    for (const auto& [file, hits, lastHitSeconds] :
         { std::tuple { endsOnCrash, 2, 1.0 }, std::tuple { singleNote, 1, 0.0 } })
    {
        SCOPED_TRACE (file.getFileName());
        const auto out = temp.dir.getChildFile (file.getFileNameWithoutExtension() + ".wav");
        const auto run = runTool ({ "--midi", file.getFullPathName(), "--out", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // figure gives the value as a number, while the figures map used elsewhere holds text.
        EXPECT_EQ (run.figure ("hits"), hits);
        // The last hit rings out after its frame.
        const auto audio = readWav (out);
        const auto lastHitFrame = (int) std::llround (lastHitSeconds * 48000.0);
        // Makes sure the 0.1 s window read next lies inside the buffer, and shows that the render
        // goes on past the last hit: for the crash at 1 s, beyond frame 52800.
        ASSERT_GT (audio.getNumSamples(), lastHitFrame + 4800);
        EXPECT_GT (audio.getMagnitude (0, lastHitFrame, 4800), 0.05f);
    }
}

// A refusal must come before the output file is created, so each refused run is followed by a
// check that the file is absent.
TEST (RenderTool, RefusesAPerformanceLongerThanTheLimitBeforeWritingAnything)
{
    TempFolder temp;
    // One note after a delta of 0x0FFFFFFF ticks at 96 per quarter (120 bpm): about 388 hours.
    const juce::uint8 bytes[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                  0xFF, 0xFF, 0xFF, 0x7F, 0x99, 36, 100, // huge delta, note-on
                                  0x00, 0xFF, 0x2F, 0x00, 0x00 };
    // The arithmetic behind that length: 268435455 ticks / 96 = about 2796202 quarters, at 0.5 s
    // each about 1398101 s, and divided by 3600 about 388 hours.
    const auto midi = temp.dir.getChildFile ("damaged-delta.mid");
    ASSERT_TRUE (midi.replaceWithData (bytes, sizeof (bytes)));
    const auto out = temp.dir.getChildFile ("out.wav");

    const auto refused = runTool ({ "--midi", midi.getFullPathName(), "--out", out.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.output.contains ("longer than the limit")) << refused.output;
    EXPECT_FALSE (out.exists());

    // A limit below a normal file's length refuses it too; --seconds renders a chosen length anyway.
    const auto shortFile = writeMidi (temp.dir.getChildFile ("short.mid"),
                                      { { 3.0, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100) } });
    EXPECT_EQ (runTool ({ "--midi", shortFile.getFullPathName(), "--out", out.getFullPathName(), "--max-seconds", "2" })
                   .exitCode,
               1);
    // Has to come before the next run, which succeeds and writes to this same path.
    EXPECT_FALSE (out.exists());
    const auto chosen = runTool ({ "--midi", midi.getFullPathName(), "--out", out.getFullPathName(), "--seconds", "0.5" });
    EXPECT_EQ (chosen.exitCode, 0) << chosen.output;
    // 0.5 s at 48 kHz, exactly. 24000 is not a multiple of 256, so a chosen length is neither
    // rounded up to whole blocks nor followed by a ring-out.
    EXPECT_EQ (chosen.figure ("frames"), 24000);
}

// Renders the same hits with small and large blocks, finds each onset in the samples, and then
// compares the two renders with each other, first with the plain mix and then with the effects on.
TEST (RenderTool, EveryOnsetIsOnItsOwnFrameWhateverTheBlockSize)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();
    TempFolder temp;

    // A sample that sounds from its first frame and has ended before the next hit, so each
    // onset is the first frame above silence.
    const auto kit = temp.dir.getChildFile ("Kit");
    for (const char* path : { "snare/hard/01.wav", "kick/hard/01.wav" })
    {
        const auto file = kit.getChildFile (path);
        file.getParentDirectory().createDirectory();
        // The sample starts at its peak of 0.7 and falls below the onset threshold of 0.001 after
        // about 980 frames. It is 1500 frames long, while the closest hits are 131 ticks or about
        // 3009 frames apart, so no tail reaches the next search window.
        std::vector<float> x (1500);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.7f * (float) std::exp (-(double) i / 150.0);
        auto out = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        // Written at 44.1 kHz, the rate of the renders below. A change of rate between file and
        // output could blur the sharp first frame that the onset search depends on.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 44100.0, 1, 24, {}, 0));
        out.release();
        const float* channels[] = { x.data() };
        writer->writeFromFloatArrays (channels, 1, (int) x.size());
    }

    // Odd ticks (1920 a second) at 44.1 kHz: no hit falls on a whole frame or a block edge.
    std::vector<double> times;
    std::vector<std::pair<double, juce::MidiMessage>> events;
    // The step uses i after its increment, so the ticks run 97, 245, 410, 592, 791, 922 and so on,
    // with steps from 131 to 199. The first hit lies far enough in for the search to start 40
    // frames before it.
    for (int i = 0, ticks = 97; i < 24; ++i, ticks += 131 + 17 * (i % 5))
    {
        // writeMidi multiplies by 1920 again, so the file holds these same whole ticks.
        const double seconds = ticks / 1920.0;
        times.push_back (seconds);
        events.push_back ({ seconds, juce::MidiMessage::noteOn (10, i % 2 == 0 ? 38 : 36, (juce::uint8) (70 + i)) });
    }
    const auto midi = writeMidi (temp.dir.getChildFile ("odd.mid"), events);

    std::map<int, juce::AudioBuffer<float>> renders;
    for (int blockSize : { 64, 1024 })
    {
        const auto wav = temp.dir.getChildFile ("block-" + juce::String (blockSize) + ".wav");
        const auto run = runTool ({ "--midi", midi.getFullPathName(), "--out", wav.getFullPathName(), "--kit",
                                    kit.getFullPathName(), "--rate", "44100", "--block", juce::String (blockSize) });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_EQ (run.figure ("hits"), (juce::int64) times.size());
        renders[blockSize] = readWav (wav);

        const auto& audio = renders[blockSize];
        for (const double t : times)
        {
            // Tick 97 is 97 * 44100 / 1920 = 2227.97 frames, so the onset is expected at frame
            // 2228.
            const auto expected = (int) std::llround (t * 44100.0);
            // Stays -1 if nothing in the window exceeds the threshold, which is far from any
            // expected frame and fails the check below. The loop ends at the first frame that is
            // loud enough.
            int onset = -1;
            for (int i = expected - 40; i < expected + 40 && onset < 0; ++i)
                onset = std::abs (audio.getSample (0, i)) > 1.0e-3f ? i : -1;
            EXPECT_NEAR (onset, expected, 1) << "block " << blockSize << ", hit at " << t << " s";
        }
    }

    // The rest differs only by where the per-block parameter steps fall: with the plain mix,
    // and with every stage at work (equalisers, compressors, the reverb, the limiter). The
    // ring-out after the file is whole blocks, so the longer render goes on in silence.
    const auto largestDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
                largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return largest;
    };
    const float plain = largestDifference (renders[64], renders[1024]);
    RecordProperty ("largest_difference", juce::String (plain, 9).toStdString());
    EXPECT_LT (plain, 1.0e-4f); // measured: identical

    // This engine plays nothing here. It serves as a source for a complete mix: the channel values
    // are changed in place, read out as a mix and saved as a preset for the tool to load.
    AudioEngine mixSource;
    for (auto& c : EngineTestAccess (mixSource).channels)
    {
        c.low = 5.0f;
        c.high = -4.0f;
        c.compress = true;
        c.threshold = -30.0f;
        c.reverb = 0.5f;
        c.gain = 1.5f;
    }
    const auto preset = temp.dir.getChildFile ("effects.json");
    ASSERT_TRUE (presets::savePresetFile (preset, EngineControl (mixSource).mix()));
    std::map<int, juce::AudioBuffer<float>> mixed;
    for (int blockSize : { 64, 1024 })
    {
        const auto wav = temp.dir.getChildFile ("effects-" + juce::String (blockSize) + ".wav");
        const auto run = runTool ({ "--midi", midi.getFullPathName(), "--out", wav.getFullPathName(), "--kit",
                                    kit.getFullPathName(), "--rate", "44100", "--block", juce::String (blockSize),
                                    "--preset", preset.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        mixed[blockSize] = readWav (wav);
    }
    // Shows that the preset took effect. If the tool ignored it, the comparison of block sizes
    // below would pass without testing the effects.
    EXPECT_GT (largestDifference (mixed[64], renders[64]), 0.01f) << "the preset changed nothing";
    const float effects = largestDifference (mixed[64], mixed[1024]);
    RecordProperty ("largest_difference_effects", juce::String (effects, 9).toStdString());
    // The sleeping reverb may clear its residue (below -100 dBFS) a pass earlier or later.
    EXPECT_LT (effects, 1.0e-4f); // measured: identical
}

// Plays each head followed by one of its zone notes and compares their levels, under a module map
// that knows the zones and under one that does not.
TEST (RenderTool, ADrumModulesZoneNotesSoundLikeTheirHeads)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();
    TempFolder temp;

    // Each zone note a V-Drums module sends by default, after the head (or bow) of its piece;
    // with the factory map the zone notes sound nothing.
    struct Pair
    {
        int head, zoneNote;
    };
    // A head that has several zones is listed once for each, so every zone note is measured
    // against a head played just before it. The index of a pair gives its place in time: pair 2
    // has its head at 4 * 3 = 12 s and its zone note at 15 s.
    const Pair pairs[] = { { 38, 40 }, { 38, 37 }, { 48, 50 }, { 45, 47 }, { 43, 58 }, { 42, 22 },
                           { 46, 26 }, { 49, 55 }, { 57, 52 }, { 51, 59 }, { 51, 53 } };
    constexpr double spacing = 3.0; // seconds: the longest cymbal has faded before the next note
    std::vector<std::pair<double, juce::MidiMessage>> events;
    double t = 0.0;
    for (const auto& p : pairs)
        for (const int n : { p.head, p.zoneNote })
        {
            events.push_back ({ t, juce::MidiMessage::noteOn (10, n, (juce::uint8) 100) });
            events.push_back ({ t + 0.1, juce::MidiMessage::noteOff (10, n) });
            t += spacing;
        }
    const auto midi = writeMidi (temp.dir.getChildFile ("zones.mid"), events);

    // The level over 0.2 s from the note with the given index, cut short at the end of the audio.
    // The last note starts at 63 s and is released at 63.1 s, so if it is silent there may be less
    // than 0.2 s left to measure.
    const auto rmsAt = [] (const juce::AudioBuffer<float>& audio, int index)
    {
        const int start = (int) (index * spacing * 48000.0);
        const int n = std::min (48000 / 5, audio.getNumSamples() - start);
        return n > 0 ? audio.getRMSLevel (0, start, n) : 0.0f;
    };

    // The second module is the counterpart: the same file must leave the zone notes quiet there,
    // which shows that the module's map is what makes them sound.
    for (const char* module : { "roland-td", "general-midi" })
    {
        const auto wav = temp.dir.getChildFile (juce::String (module) + ".wav");
        const auto run = runTool ({ "--midi", midi.getFullPathName(), "--out", wav.getFullPathName(), "--module", module });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto audio = readWav (wav);
        const bool zones = juce::String (module) == "roland-td";
        for (int i = 0; i < (int) std::size (pairs); ++i)
        {
            const float head = rmsAt (audio, 2 * i), zoneLevel = rmsAt (audio, 2 * i + 1);
            // With a silent head, the comparison for roland-td would hold for a silent zone note
            // as well.
            ASSERT_GT (head, 0.001f) << module << " note " << pairs[i].head;
            if (zones)
                EXPECT_GE (zoneLevel, 0.3f * head) << module << " note " << pairs[i].zoneNote;
            else
                EXPECT_LT (zoneLevel, 0.05f * head) << module << " note " << pairs[i].zoneNote;
        }
    }

    const auto help = runTool ({ "--help" });
    for (const char* name : { "general-midi", "roland-td", "alesis", "yamaha-dtx", "yamaha-dtxplorer" })
        EXPECT_TRUE (help.output.contains (name)) << help.output;
    const auto wrong = runTool ({ "--midi", midi.getFullPathName(), "--out", temp.dir.getChildFile ("x.wav").getFullPathName(),
                                  "--module", "nope" });
    EXPECT_NE (wrong.exitCode, 0);
    // The message for an unknown module must name the ones that exist.
    EXPECT_TRUE (wrong.output.contains ("roland-td")) << wrong.output;
}

/** A Hydrogen kit's zone instruments import as their zones, and a drum module's zone notes
    play them: each instrument a sine of its own, so the render tells which one sounded. A
    kit without them plays each zone note with its piece's main sound. */
TEST (RenderTool, AHydrogenKitsZoneInstrumentsPlayOnTheModulesZoneNotes)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();
    TempFolder temp;

    // An instrument's position in the array is its identity below: it gives the id, the WAV's name
    // and the number used in a kit case's expected results.
    struct Instrument
    {
        const char* name;
        double hz;
    };
    // Over the 9600 frames measured later, each pitch makes a whole number of cycles (300 Hz makes
    // 60, 500 Hz makes 100). For steady tones this keeps the fit of one sine from picking up
    // another.
    const Instrument instruments[] = { { "Snare", 300.0 }, { "Snare Rimshot", 500.0 }, { "Side Stick", 700.0 },
                                       { "Ride", 900.0 }, { "Ride Bell", 1100.0 } };
    // Writes a Hydrogen kit with just the chosen instruments. Each has one layer spanning 0 to 1,
    // so the velocity of a note has no say in which file plays.
    const auto writeKit = [&instruments] (const juce::File& folder, const std::vector<int>& which)
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drumkit_info><name>" + folder.getFileName()
                           + "</name><instrumentList>";
        for (const int i : which)
        {
            const auto file = juce::String (i) + ".wav";
            EXPECT_TRUE (kitfixtures::writeWav (folder.getChildFile (file),
                                                { kitfixtures::hit (48000, 0.5f, 48000.0, instruments[i].hz) }, 48000.0));
            xml << "<instrument><id>" << i << "</id><name>" << instruments[i].name << "</name><midiOutNote>" << (36 + i)
                << "</midiOutNote><layer><filename>" << file << "</filename><min>0</min><max>1</max></layer></instrument>";
        }
        folder.getChildFile ("drumkit.xml").replaceWithText (xml + "</instrumentList></drumkit_info>");
    };

    // Roland TD: snare head 38, rim shot 40, cross-stick 37; ride bow 51, bell 53.
    const int notes[] = { 38, 40, 37, 51, 53 };
    constexpr double spacing = 1.5;
    std::vector<std::pair<double, juce::MidiMessage>> events;
    for (int i = 0; i < (int) std::size (notes); ++i)
    {
        events.push_back ({ i * spacing, juce::MidiMessage::noteOn (10, notes[i], (juce::uint8) 100) });
        events.push_back ({ i * spacing + 0.1, juce::MidiMessage::noteOff (10, notes[i]) });
    }
    const auto midi = writeMidi (temp.dir.getChildFile ("zones.mid"), events);

    struct KitCase
    {
        const char* name;
        std::vector<int> instruments;
        // In the order of the notes array: entry i belongs to notes[i].
        std::array<int, 5> heard; // the instrument each note must sound
    };
    // The first kit has an instrument for every note. The second has the snare (0) and the ride
    // (3) alone, so notes 38, 40 and 37 must all sound 0, and notes 51 and 53 must both sound 3.
    const KitCase kitCases[] = { { "Zonas", { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3, 4 } },
                                 { "Sin zonas", { 0, 3 }, { 0, 0, 0, 3, 3 } } };
    for (const auto& k : kitCases)
    {
        SCOPED_TRACE (k.name);
        const auto source = temp.dir.getChildFile (juce::String ("src-") + k.name);
        writeKit (source, k.instruments);
        // The tool is given the imported folder, not the Hydrogen source, so the import and the
        // playback are tested as one chain.
        const auto imported = kitimport::importKit (source, temp.dir.getChildFile ("kits"));
        ASSERT_TRUE (imported.succeeded()) << imported.report.joinIntoString ("\n");
        // An import can succeed and still report an instrument that found no slot. Such an
        // instrument would not be there for its zone note to play.
        EXPECT_FALSE (imported.report.joinIntoString ("\n").contains ("Sin ranura")) << imported.report.joinIntoString ("\n");

        const auto wav = temp.dir.getChildFile (juce::String (k.name) + ".wav");
        const auto run = runTool ({ "--midi", midi.getFullPathName(), "--out", wav.getFullPathName(), "--module", "roland-td",
                                    "--kit", imported.kitFolder.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto audio = readWav (wav);
        for (int i = 0; i < (int) std::size (notes); ++i)
        {
            // 0.2 s from the note: each instrument's sine fitted to it; the one heard stands out.
            const int start = (int) (i * spacing * 48000.0) + 480, n = 48000 / 5;
            ASSERT_LE (start + n, audio.getNumSamples());
            const int expected = k.heard[(size_t) i];
            std::array<double, 5> tone {};
            // All five pitches are measured, including those of instruments the kit does not hold,
            // so a sound from the wrong place would show as well.
            for (int j = 0; j < 5; ++j)
                tone[(size_t) j] = sinefit::fit (audio.getReadPointer (0, start), n, instruments[j].hz, 48000.0).toneRms;
            for (int j = 0; j < 5; ++j)
            {
                if (j == expected)
                    continue;
                // The expected sine must be ten times as strong as each of the others, a margin of
                // 20 dB.
                EXPECT_GT (tone[(size_t) expected], 10.0 * tone[(size_t) j])
                    << "note " << notes[i] << ": " << instruments[expected].name << " against " << instruments[j].name;
            }
        }
    }
}
