#include "RenderToolRun.h"
#include "support/TestSongs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

// tiskalon-render with a backing track, a count-in and the metronome under the MIDI.
namespace
{
using rendertool::renderTool;
using rendertool::runTool;
using rendertool::ToolRun;

/** A kick every half second for two seconds, on channel 10. */
juce::File writeKicks (const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (int beat = 0; beat < 4; ++beat)
    {
        track.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 110), beat * 960.0);
        track.addEvent (juce::MidiMessage::noteOff (10, 36), beat * 960.0 + 480.0);
    }
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    EXPECT_TRUE (midi.writeTo (out));
    return file;
}

juce::AudioBuffer<float> readSongWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

TEST (RenderToolSong, PlaysTheSongAndTheMidiAfterTheCountIn)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    testsongs::TempFolder temp;
    const auto midi = writeKicks (temp.file ("kicks.mid"));
    const auto song = temp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 3.0, 2, testsongs::sine));

    const juce::StringArray common { "--midi",      midi.getFullPathName(),
                                     "--song",      song.getFullPathName(),
                                     "--speed",     "0.75",
                                     "--count-in",  "2",
                                     "--metronome", "120:4",
                                     "--block",     "480" };

    auto first = temp.file ("first.wav"), second = temp.file ("second.wav");
    auto withOut = [&common] (const juce::File& out)
    {
        auto flags = common;
        flags.addArray ({ "--out", out.getFullPathName() });
        return flags;
    };

    auto run = runTool (withOut (first));
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The count-in of 2 s ends on a block boundary: song and MIDI start at frame 96000.
    EXPECT_EQ (run.figures["song_seconds"], "3.000000");
    EXPECT_EQ (run.figure ("midi_start_frame"), 96000);
    EXPECT_EQ (run.figure ("song_start_frame"), 96000);
    EXPECT_EQ (run.figure ("hits"), 4);
    EXPECT_GT (run.figure ("max_voices"), 0);
    EXPECT_EQ (run.figure ("peak_count"), 0);
    EXPECT_GE (run.figure ("overload_count"), 0);

    // It lasts until the song has ended: 3 song seconds at 0.75 are 4 s after its start.
    const auto frames = run.figure ("frames");
    EXPECT_GE (frames, 96000 + 192000);
    EXPECT_LE (frames, 96000 + 192000 + 2 * 480);

    // The same input renders the same file, however the read-ahead thread was scheduled.
    auto again = runTool (withOut (second));
    ASSERT_EQ (again.exitCode, 0) << again.output;
    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    EXPECT_TRUE (a == b);

    // Without the song and the metronome only the count-in clicks sound before the MIDI starts,
    // and the first kick starts at frame 96000.
    auto drums = temp.file ("drums.wav");
    run = runTool ({ "--midi", midi.getFullPathName(), "--song", song.getFullPathName(), "--music-volume", "0",
                     "--count-in", "2", "--block", "480", "--out", drums.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto audio = readSongWav (drums);
    ASSERT_GT (audio.getNumSamples(), 100000);
    EXPECT_GT (audio.getMagnitude (0, 47999, 1000), 0.0f);                // second count-in click
    EXPECT_EQ (audio.getMagnitude (0, 47999 + 1680, 48000 - 1680), 0.0f); // then silence
    EXPECT_GT (audio.getMagnitude (0, 96000, 10), 0.0f);                  // the first kick
}

TEST (RenderToolSong, GrooveOverASongAtSpeedWithLoopAndCountInLandsOnTheExpectedFrames)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    testsongs::TempFolder temp;
    const auto midi = writeKicks (temp.file ("kicks.mid"));
    const auto song = temp.file ("ramp.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 30.0, 1, testsongs::ramp));

    // The mix stays below the limiter, so it is linear: taking away a render without the song
    // (or without the metronome) leaves the song (or the metronome's clicks) alone.
    auto renderWith = [&] (const juce::String& name, const juce::StringArray& extra)
    {
        const auto out = temp.file (name);
        juce::StringArray flags { "--midi",     midi.getFullPathName(),
                                  "--song",     song.getFullPathName(),
                                  "--speed",    "0.75",
                                  "--loop",     "2:4",
                                  "--count-in", "2",
                                  "--block",    "480",
                                  "--seconds",  "8",
                                  "--out",      out.getFullPathName() };
        flags.addArray (extra);
        const auto run = runTool (flags);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.figure ("peak_count"), 0);
        return readSongWav (out);
    };

    const auto full = renderWith ("full.wav", { "--music-volume", "1", "--metronome", "120:4" });
    const auto noSong = renderWith ("no-song.wav", { "--music-volume", "0", "--metronome", "120:4" });
    const auto noClick = renderWith ("no-click.wav", { "--music-volume", "1" });
    ASSERT_EQ (full.getNumSamples(), 8 * 48000);
    ASSERT_EQ (noSong.getNumSamples(), full.getNumSamples());

    // With the loop's jumps (A decoded ahead) the same input renders the same samples again.
    const auto again = renderWith ("again.wav", { "--music-volume", "1", "--metronome", "120:4" });
    ASSERT_EQ (again.getNumSamples(), full.getNumSamples());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (again.getReadPointer (c), full.getReadPointer (c),
                                sizeof (float) * (size_t) full.getNumSamples()),
                   0);
    ASSERT_EQ (noClick.getNumSamples(), full.getNumSamples());

    const int songStart = 96000; // the count-in of 2 s ends on a block boundary
    const int clickLength = (int) std::floor (0.035 * 48000.0);

    // The metronome starts with the song on its downbeat and clicks every 24000 frames.
    for (int beat = 0; songStart + beat * 24000 + clickLength < full.getNumSamples(); ++beat)
    {
        const int onset = songStart + beat * 24000;
        const double hz = beat % 4 == 0 ? 1800.0 : 1000.0;
        EXPECT_EQ (full.getSample (0, onset - 1) - noClick.getSample (0, onset - 1), 0.0f) << beat;

        for (int j = 1; j < clickLength; j += 11)
        {
            const double expected = std::sin (2.0 * juce::MathConstants<double>::pi * hz * j / 48000.0) *
                                    (clickLength - j) / (0.035 * 48000.0) * 0.25 * 0.35;
            ASSERT_NEAR (full.getSample (0, onset + j) - noClick.getSample (0, onset + j), expected, 1.0e-4)
                << "beat " << beat << ", frame " << j;
        }
    }

    // The song: silent during the count-in, from A = 2 s at 0.75 song seconds per second, and
    // back to A in the first block that starts at or past B = 4 s.
    for (int i = 0; i < songStart; i += 7)
        ASSERT_EQ (full.getSample (0, i) - noSong.getSample (0, i), 0.0f) << i;

    const int firstJump = songStart + (int) std::ceil ((4.0 - 2.0) / 0.75 * 48000.0 / 480.0) * 480; // 224160
    for (int i = songStart + 2400; i < firstJump + 100000; i += 240)
    {
        if (std::abs (i - firstJump) < 240)
            continue;
        const double expected = 2.0 + (i - (i >= firstJump ? firstJump : songStart)) * 0.75 / 48000.0;
        const double songTime = (full.getSample (0, i) - noSong.getSample (0, i)) / 0.02;
        ASSERT_NEAR (songTime, expected, 0.5e-3) << "frame " << i;
    }
    EXPECT_GT ((full.getSample (0, firstJump - 1) - noSong.getSample (0, firstJump - 1)) / 0.02, 3.99);
    // A's audio has taken over once the loop seam's crossfade (3 ms of song time) is through.
    const int seam = (int) std::ceil (0.003 / 0.75 * 48000.0) + 8;
    EXPECT_LT ((full.getSample (0, firstJump + seam) - noSong.getSample (0, firstJump + seam)) / 0.02, 2.01);
}

TEST (RenderToolSong, ALoopRendersForTheGivenSeconds)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    testsongs::TempFolder temp;
    const auto midi = writeKicks (temp.file ("kicks.mid"));
    const auto song = temp.file ("song.flac");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 3.0, 1, testsongs::ramp));
    const auto out = temp.file ("loop.wav");

    const auto run = runTool ({ "--midi", midi.getFullPathName(), "--song", song.getFullPathName(), "--loop", "1:2",
                                "--seconds", "4", "--music-volume", "1", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.figure ("frames"), 192000);
    EXPECT_EQ (run.figure ("song_start_frame"), 0);

    // The song starts at A and comes back to A every second: the ramp, left when the render
    // without the song is taken away, stays between its values at 1 s and 2 s.
    const auto silent = temp.file ("silent.wav");
    const auto without = runTool ({ "--midi", midi.getFullPathName(), "--song", song.getFullPathName(), "--loop", "1:2",
                                    "--seconds", "4", "--music-volume", "0", "--out", silent.getFullPathName() });
    ASSERT_EQ (without.exitCode, 0) << without.output;

    const auto audio = readSongWav (out);
    const auto drums = readSongWav (silent);
    ASSERT_EQ (audio.getNumSamples(), 192000);
    ASSERT_EQ (drums.getNumSamples(), 192000);

    // Only the resampler's restart after each of the three jumps leaves the range, for a few frames.
    float highest = 0.0f;
    int outside = 0;
    for (int i = 2400; i < 192000; ++i)
    {
        const float songValue = audio.getSample (0, i) - drums.getSample (0, i);
        highest = std::max (highest, songValue);
        if (songValue < 0.02f * 0.98f || songValue > 0.02f * 2.0f * 1.01f)
            ++outside;
    }
    EXPECT_LT (outside, 3 * 16);
    EXPECT_GT (highest, 0.02f * 1.95f);
}

TEST (RenderToolSong, RejectsBadSongOptionsWithAClearMessage)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();

    testsongs::TempFolder temp;
    const auto midi = writeKicks (temp.file ("kicks.mid")).getFullPathName();
    const auto song = temp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 1.0, 2, testsongs::sine));
    const auto text = temp.file ("notes.mp3");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto out = temp.file ("out.wav").getFullPathName();
    const auto s = song.getFullPathName();

    struct Case
    {
        juce::StringArray flags;
        const char* message;
    };
    const Case cases[] = {
        { { "--song", temp.file ("missing.ogg").getFullPathName() }, "song file not found" },
        { { "--song", text.getFullPathName() }, "cannot play the song" },
        { { "--song", s, "--loop", "0.5:0.7" }, "--loop needs --seconds" },
        { { "--song", s, "--loop", "2:1", "--seconds", "3" }, "--loop needs A < B" },
        { { "--song", s, "--loop", "1.5:2", "--seconds", "3" }, "--loop starts at or after the end" },
        { { "--song", s, "--loop", "12", "--seconds", "3" }, "--loop expects A:B" },
        { { "--song", s, "--speed", "2" }, "--speed must lie in" },
        { { "--song", s, "--speed", "fast" }, "--speed expects a number" },
        { { "--song", s, "--music-volume", "1.5" }, "--music-volume must lie in" },
        { { "--song", s, "--count-in", "0" }, "--count-in must lie in" },
        { { "--count-in", "3" }, "need --song" },
        { { "--keep-pitch" }, "need --song" },
        { { "--metronome", "20" }, "--metronome must lie in" },
        { { "--metronome", "120:1" }, "--metronome must lie in" },
        { { "--seconds", "-1" }, "--seconds expects a number" },
    };

    for (const auto& c : cases)
    {
        auto flags = juce::StringArray { "--midi", midi, "--out", out };
        flags.addArray (c.flags);
        const auto run = runTool (flags);
        EXPECT_NE (run.exitCode, 0) << flags.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << flags.joinIntoString (" ") << "\n" << run.output;
    }
    EXPECT_FALSE (juce::File (out).exists());
}

namespace
{
/** The level of one frequency in a channel (a single-bin DFT), as RMS. */
double toneLevel (const juce::AudioBuffer<float>& audio, int channel, double hz, double sampleRate, int from, int count)
{
    double re = 0.0, im = 0.0;
    const auto* x = audio.getReadPointer (channel);
    for (int i = 0; i < count; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate;
        re += x[from + i] * std::cos (phase);
        im += x[from + i] * std::sin (phase);
    }
    return std::sqrt (re * re + im * im) * std::sqrt (2.0) / count;
}
} // namespace

TEST (RenderToolSong, PlaysASongFoldersStemsAndMutesItsDrumStem)
{
    ASSERT_TRUE (renderTool().existsAsFile()) << "not built: " << renderTool().getFullPathName();
    testsongs::TempFolder temp;
    const auto folder = temp.file ("Grupo - Canción");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("song.ini").replaceWithText ("[song]\nname = Canción\nartist = Grupo\n");
    const auto tone = [] (double hz, float level) {
        return [hz, level] (int, juce::int64 frame, double rate) {
            return level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) frame / rate);
        };
    };
    // The song stem at 440 Hz, the drum stem (mono) at 1000 Hz, the bass at 220 Hz.
    ASSERT_TRUE (testsongs::writeSong (folder.getChildFile ("song.wav"), 48000.0, 2.0, 2, tone (440.0, 0.4f)));
    ASSERT_TRUE (testsongs::writeSong (folder.getChildFile ("drums.wav"), 48000.0, 2.0, 1, tone (1000.0, 0.4f)));
    ASSERT_TRUE (testsongs::writeSong (folder.getChildFile ("bass.wav"), 48000.0, 1.5, 2, tone (220.0, 0.4f)));
    const auto midi = writeKicks (temp.file ("kicks.mid"));

    struct Levels
    {
        double song, drums, bass;
    };
    const auto render = [&] (const juce::StringArray& extra, Levels& levels) {
        const auto out = temp.file ("folder.wav");
        juce::StringArray flags { "--midi", midi.getFullPathName(), "--song", folder.getFullPathName(), "--seconds", "2",
                                  "--out", out.getFullPathName(), "--mapping", temp.file ("none.json").getFullPathName() };
        flags.addArray (extra);
        const auto run = runTool (flags);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto audio = readSongWav (out);
        ASSERT_GE (audio.getNumSamples(), 72000);
        // A stretch before the first kick of the MIDI would matter: the kicks are unmapped here.
        levels = { toneLevel (audio, 0, 440.0, 48000.0, 24000, 24000), toneLevel (audio, 1, 1000.0, 48000.0, 24000, 24000),
                   toneLevel (audio, 0, 220.0, 48000.0, 24000, 24000) };
    };

    temp.file ("none.json").replaceWithText ("{}");
    Levels mixed {}, muted {};
    render ({}, mixed);
    render ({ "--mute-drum-stem" }, muted);
    EXPECT_GT (mixed.song, 0.01);
    EXPECT_GT (mixed.bass, 0.01);
    EXPECT_NEAR (mixed.drums / mixed.song, 1.0, 0.05) << "the mono drum stem plays in both channels, as loud";
    EXPECT_LT (20.0 * std::log10 (muted.drums / muted.song), -40.0);
    EXPECT_NEAR (muted.song, mixed.song, mixed.song * 0.01);

    // A folder that is no song folder says so.
    const auto empty = temp.file ("vacia");
    empty.createDirectory();
    EXPECT_NE (runTool ({ "--midi", midi.getFullPathName(), "--song", empty.getFullPathName(), "--out",
                          temp.file ("x.wav").getFullPathName() })
                   .exitCode,
               0);
}
