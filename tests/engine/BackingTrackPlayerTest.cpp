#include "engine/BackingTrackPlayer.h"
#include "engine/Metronome.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int blockSize = 480; // divides a second, so a count-in ends on a block boundary
constexpr double fileRate = 44100.0;
constexpr double blockSeconds = blockSize / deviceRate;

/** A player and a metronome driven in the engine's order: the song step once per block, then per
    frame the song and the click. Reading waits for the read-ahead, as in an offline render. */
struct Rig
{
    Rig()
    {
        metronome.prepare (deviceRate);
        player.prepareToPlay (blockSize, deviceRate);
        player.setWaitForReadAhead (true);
        player.musicVolume.store (1.0f);
    }

    /** One block; returns the song-playing flag of the block. Appends the click values to clicks. */
    bool block (int n = blockSize, std::vector<float>* clicks = nullptr)
    {
        const bool playing = player.renderBlock (n);
        metronome.beginBlock();

        for (int i = 0; i < n; ++i)
        {
            float left = 0.0f, right = 0.0f;
            player.addFrame (i, left, right);
            const float click = metronome.metronomeSample (playing);

            if (clicks != nullptr)
                clicks->push_back (click);
        }

        return playing;
    }

    /** Renders blocks until the song stops or maxSeconds pass; returns the frames rendered while playing. */
    juce::int64 playToEnd (double maxSeconds)
    {
        juce::int64 frames = 0;

        for (int b = 0; b < (int) (maxSeconds / blockSeconds); ++b)
        {
            if (! block())
                break;
            frames += blockSize;
        }

        return frames;
    }

    float songSample (int channel, int frame) const { return player.getMusicBuffer().getSample (channel, frame); }

    Metronome metronome;
    BackingTrackPlayer player { metronome };
};

juce::File rampSong (const testsongs::TempFolder& temp, double seconds, const juce::String& name = "ramp.wav")
{
    auto file = temp.file (name);
    EXPECT_TRUE (testsongs::writeSong (file, fileRate, seconds, 1, testsongs::ramp));
    return file;
}
} // namespace

//==============================================================================
TEST (BackingTrackPlayer, OpensEveryBasicFormat)
{
    testsongs::TempFolder temp;

    struct Case
    {
        const char* name;
        double lengthTolerance;
    };

    // Lossy encoders may pad the end a little.
    const Case cases[] = { { "song.wav", 1.0e-9 },
                           { "song.aiff", 1.0e-9 },
                           { "song.flac", 1.0e-9 },
                           { "song.ogg", 0.05 },
                           { "song.mp3", 0.1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = temp.file (c.name);

        if (file.hasFileExtension ("mp3"))
        {
            auto source = temp.file ("mp3-source.wav");
            ASSERT_TRUE (testsongs::writeSong (source, fileRate, 2.0, 2, testsongs::sine, 16));

            if (! testsongs::encodeMp3 (source, file))
            {
                std::cout
                    << "[  SKIPPED ] MP3 case: the lame encoder is not installed (scripts/install-deps.sh --test)\n";
                continue;
            }
        }
        else
        {
            ASSERT_TRUE (testsongs::writeSong (file, fileRate, 2.0, 2, testsongs::sine));
        }

        Rig rig;
        ASSERT_TRUE (rig.player.loadSong (file));
        EXPECT_NEAR (rig.player.songLength(), 2.0, c.lengthTolerance);
        EXPECT_DOUBLE_EQ (rig.player.songPosition(), 0.0);
        EXPECT_EQ (rig.player.playSong(), BackingTrackPlayer::PlayResult::started);

        double sumSquares = 0.0;
        int count = 0;

        for (int b = 0; b < 50; ++b)
        {
            ASSERT_TRUE (rig.block());

            for (int i = 0; i < blockSize; ++i, ++count)
                sumSquares +=
                    rig.songSample (0, i) * rig.songSample (0, i) + rig.songSample (1, i) * rig.songSample (1, i);
        }

        // A 0.5 sine has an RMS of 0.354 per channel.
        EXPECT_GT (std::sqrt (sumSquares / (2.0 * count)), 0.3);
        EXPECT_NEAR (rig.player.songPosition(), 50 * blockSeconds, 0.01);
    }
}

TEST (BackingTrackPlayer, UnreadableFilesLeaveTheCurrentSongPlaying)
{
    testsongs::TempFolder temp;
    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (rampSong (temp, 3.0)));
    rig.player.playSong();
    rig.block();

    auto text = temp.file ("notes.wav");
    text.replaceWithText ("not audio at all");
    auto textMp3 = temp.file ("notes.mp3");
    textMp3.replaceWithText ("this is no mpeg stream either, only text");
    auto empty = temp.file ("empty.flac");
    empty.create();
    auto unknown = temp.file ("song.xyz");
    unknown.replaceWithText ("unknown");
    auto headerOnly = temp.file ("short.wav");
    ASSERT_TRUE (testsongs::writeSong (headerOnly, fileRate, 0.0, 2, testsongs::sine));

    const juce::File bad[] = { temp.file ("missing.wav"), text, textMp3, empty, unknown, headerOnly, temp.folder };

    for (const auto& file : bad)
    {
        SCOPED_TRACE (file.getFileName());
        const double before = rig.player.songPosition();
        EXPECT_FALSE (rig.player.loadSong (file));
        EXPECT_TRUE (rig.player.isPlaying());
        EXPECT_DOUBLE_EQ (rig.player.songLength(), 3.0);
        EXPECT_DOUBLE_EQ (rig.player.songPosition(), before);
        EXPECT_TRUE (rig.block());
        EXPECT_GT (rig.player.songPosition(), before);
    }
}

TEST (BackingTrackPlayer, HalfSpeedKeepsTheLengthAndPlaysTwiceAsLong)
{
    testsongs::TempFolder temp;
    Rig rig;
    rig.player.setSpeed (0.5);
    ASSERT_TRUE (rig.player.loadSong (rampSong (temp, 1.0)));
    EXPECT_DOUBLE_EQ (rig.player.songLength(), 1.0);

    rig.player.playSong();

    for (int b = 0; b < 100; ++b) // one second of device time
        ASSERT_TRUE (rig.block());

    EXPECT_NEAR (rig.player.songPosition(), 0.5, 0.001);
    // The ramp tells which song second the output is at.
    EXPECT_NEAR (rig.songSample (0, blockSize - 1), 0.02 * 0.5, 0.0005);

    const auto framesPlayed = 100 * blockSize + rig.playToEnd (5.0);
    EXPECT_NEAR ((double) framesPlayed / deviceRate, 2.0, 2 * blockSeconds);
    EXPECT_FALSE (rig.player.isPlaying());
}

TEST (BackingTrackPlayer, TheSpeedChangesThePitch)
{
    testsongs::TempFolder temp;
    auto file = temp.file ("a440.wav");
    ASSERT_TRUE (testsongs::writeSong (file, fileRate, 4.0, 2, testsongs::sine));

    for (const double speed : { 0.5, 0.75, 1.0, 1.5 })
    {
        Rig rig;
        rig.player.setSpeed (speed);
        ASSERT_TRUE (rig.player.loadSong (file));
        rig.player.playSong();

        // Rising zero crossings over one second of device time, after the resampler's start.
        int crossings = 0;
        float previous = 0.0f;
        for (int b = 0; b < 110; ++b)
        {
            rig.block();
            for (int i = 0; i < blockSize && b >= 10; ++i)
            {
                const float v = rig.songSample (0, i);
                crossings += previous < 0.0f && v >= 0.0f ? 1 : 0;
                previous = v;
            }
        }

        EXPECT_NEAR (crossings, 440.0 * speed, 2.0) << speed; // one octave lower at half speed
    }
}

TEST (BackingTrackPlayer, SpeedChangeWhilePlayingKeepsThePosition)
{
    testsongs::TempFolder temp;
    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (rampSong (temp, 4.0)));
    rig.player.playSong();

    for (int b = 0; b < 100; ++b)
        rig.block();

    const double position = rig.player.songPosition();
    EXPECT_NEAR (position, 1.0, 0.001);

    rig.player.setSpeed (0.75);
    EXPECT_DOUBLE_EQ (rig.player.getSpeed(), 0.75);
    EXPECT_NEAR (rig.player.songPosition(), position, 2.0 / fileRate);
    EXPECT_TRUE (rig.player.isPlaying());
    EXPECT_DOUBLE_EQ (rig.player.songLength(), 4.0);

    for (int b = 0; b < 100; ++b)
        ASSERT_TRUE (rig.block());

    EXPECT_NEAR (rig.player.songPosition(), position + 0.75, 0.001);
    EXPECT_NEAR (rig.songSample (0, blockSize - 1), 0.02 * (position + 0.75), 0.0005);
}

TEST (BackingTrackPlayer, SpeedIsClampedAndTheSameSpeedIsANoOp)
{
    const std::pair<double, double> cases[] = { { 0.1, 0.25 }, { 0.25, 0.25 }, { 0.8, 0.8 },
                                                { 1.5, 1.5 },  { 2.0, 1.5 },   { -1.0, 0.25 } };

    for (const auto& [asked, expected] : cases)
    {
        Metronome metronome;
        BackingTrackPlayer player (metronome);
        player.setSpeed (asked);
        EXPECT_DOUBLE_EQ (player.getSpeed(), expected) << asked;
    }

    // Setting the speed it already has must not touch the stream: a real re-attach would restart
    // the resampler and fade, so the rendered song would differ.
    testsongs::TempFolder temp;
    auto file = temp.file ("sine.wav");
    ASSERT_TRUE (testsongs::writeSong (file, fileRate, 2.0, 2, testsongs::sine));

    auto render = [&] (bool setSameSpeed)
    {
        Rig rig;
        rig.player.setSpeed (0.75);
        EXPECT_TRUE (rig.player.loadSong (file));
        rig.player.playSong();
        std::vector<float> samples;

        for (int b = 0; b < 40; ++b)
        {
            if (b == 20 && setSameSpeed)
                rig.player.setSpeed (0.75);

            rig.block();

            for (int i = 0; i < blockSize; ++i)
                samples.push_back (rig.songSample (0, i));
        }

        return samples;
    };

    EXPECT_EQ (render (true), render (false));
}

TEST (BackingTrackPlayer, LoopJumpsBackWithinOneBlock)
{
    testsongs::TempFolder temp;
    const auto file = rampSong (temp, 25.0);

    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (file));
    rig.player.seekSong (19.5);
    rig.player.loopA.store (10.0);
    rig.player.loopB.store (20.0);
    rig.player.loopOn.store (true);
    rig.player.playSong();

    int jumps = 0;
    double previous = rig.player.songPosition();

    for (int b = 0; b < 150; ++b)
    {
        const double before = rig.player.songPosition();
        ASSERT_TRUE (rig.block());
        const double after = rig.player.songPosition();

        if (after < before)
        {
            ++jumps;
            // The block that starts at or past B plays from A.
            EXPECT_GE (before, 20.0);
            EXPECT_LT (previous, 20.0);
            EXPECT_NEAR (after, 10.0 + blockSeconds, 0.001);
            EXPECT_NEAR (rig.songSample (0, blockSize / 2), 0.02 * (10.0 + 0.5 * blockSeconds), 0.0005);
        }
        else
        {
            EXPECT_LT (before, 20.0);
        }

        previous = before;
    }

    EXPECT_EQ (jumps, 1);

    // B <= A: no loop.
    rig.player.loopA.store (20.0);
    rig.player.loopB.store (10.0);
    rig.player.seekSong (19.9);

    for (int b = 0; b < 20; ++b)
        rig.block();

    EXPECT_NEAR (rig.player.songPosition(), 19.9 + 20 * blockSeconds, 0.001);
}

TEST (BackingTrackPlayer, ALoopEndingAtTheEndOfTheSongWrapsAround)
{
    testsongs::TempFolder temp;
    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (rampSong (temp, 2.0)));
    rig.player.seekSong (1.5);
    rig.player.loopA.store (1.0);
    rig.player.loopB.store (rig.player.songLength());
    rig.player.loopOn.store (true);
    rig.player.playSong();

    int wraps = 0;

    for (int b = 0; b < 200; ++b) // two seconds: the loop of one second comes round twice
    {
        const double before = rig.player.songPosition();
        ASSERT_TRUE (rig.block()) << b;
        const double after = rig.player.songPosition();

        if (after < before)
        {
            ++wraps;
            EXPECT_NEAR (after, 1.0, 0.001);
        }
    }

    EXPECT_EQ (wraps, 2);
    EXPECT_TRUE (rig.player.isPlaying());
}

TEST (BackingTrackPlayer, PlayRestartsAfterTheEndPausesWhilePlayingAndStopRewinds)
{
    testsongs::TempFolder temp;
    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (rampSong (temp, 0.3)));

    EXPECT_EQ (rig.player.playSong(), BackingTrackPlayer::PlayResult::started);
    rig.playToEnd (2.0);
    EXPECT_FALSE (rig.player.isPlaying());
    EXPECT_GE (rig.player.songPosition(), 0.3);

    // After the end, Play starts again from the beginning.
    EXPECT_EQ (rig.player.playSong(), BackingTrackPlayer::PlayResult::started);
    EXPECT_TRUE (rig.block());
    EXPECT_NEAR (rig.player.songPosition(), blockSeconds, 0.001);
    rig.block();

    // Play while playing pauses and keeps the position. The transport fades out over the one block
    // that its stop waits for (here no audio thread runs, so that block comes after the call).
    EXPECT_EQ (rig.player.playSong(), BackingTrackPlayer::PlayResult::paused);
    EXPECT_FALSE (rig.player.isPlaying());
    EXPECT_FALSE (rig.block());
    const double position = rig.player.songPosition();

    for (int b = 0; b < 5; ++b)
        EXPECT_FALSE (rig.block());

    EXPECT_DOUBLE_EQ (rig.player.songPosition(), position);
    EXPECT_NEAR (position, 3 * blockSeconds, 0.001);

    // Play again continues from there.
    EXPECT_EQ (rig.player.playSong(), BackingTrackPlayer::PlayResult::started);
    EXPECT_TRUE (rig.block());
    EXPECT_NEAR (rig.player.songPosition(), position + blockSeconds, 0.001);

    // Stop rewinds.
    rig.player.stopSong();
    EXPECT_FALSE (rig.player.isPlaying());
    EXPECT_DOUBLE_EQ (rig.player.songPosition(), 0.0);
}

TEST (BackingTrackPlayer, PlayWithNothingLoadedDoesNothing)
{
    Rig rig;
    EXPECT_EQ (rig.player.playSong (3), BackingTrackPlayer::PlayResult::nothingLoaded);
    EXPECT_FALSE (rig.metronome.isCountingIn());
    EXPECT_FALSE (rig.block());
    EXPECT_DOUBLE_EQ (rig.player.songLength(), 0.0);
}

TEST (BackingTrackPlayer, PlayWithTheLoopSwitchSeeksToAOutsideTheLoop)
{
    testsongs::TempFolder temp;
    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (rampSong (temp, 5.0)));

    struct Case
    {
        double start;
        double expected;
    };

    const Case cases[] = { { 0.5, 1.0 }, { 2.0, 2.0 }, { 3.0, 1.0 }, { 4.0, 1.0 } };

    for (const auto& c : cases)
    {
        rig.player.seekSong (c.start);
        // With a count-in the transport is not started, so nothing waits for an audio thread here.
        EXPECT_EQ (rig.player.playSong (3, true, 1.0, 3.0), BackingTrackPlayer::PlayResult::countingIn);
        EXPECT_NEAR (rig.player.songPosition(), c.expected, 1.0e-4) << c.start;
        rig.player.stopSong();
    }
}

TEST (BackingTrackPlayer, ABlockLongerThanTheBufferSkipsTheSong)
{
    testsongs::TempFolder temp;
    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (rampSong (temp, 2.0)));
    rig.player.playSong();
    ASSERT_TRUE (rig.block());

    const double position = rig.player.songPosition();
    EXPECT_FALSE (rig.block (2 * blockSize));
    EXPECT_DOUBLE_EQ (rig.player.songPosition(), position);

    EXPECT_TRUE (rig.block());
    EXPECT_NEAR (rig.player.songPosition(), position + blockSeconds, 0.001);
}

TEST (BackingTrackPlayer, MusicVolumeIsSmoothedFromZeroAfterDeviceStart)
{
    testsongs::TempFolder temp;
    auto file = temp.file ("dc.wav");
    ASSERT_TRUE (testsongs::writeSong (file, deviceRate, 1.0, 2, [] (int, juce::int64, double) { return 0.5f; }));

    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (file));
    rig.player.playSong();

    // Skip the resampler's start-up, then fade in from a volume of 0.
    rig.player.musicVolume.store (0.0f);
    for (int b = 0; b < 10; ++b)
        rig.block();

    rig.player.musicVolume.store (0.8f);
    rig.player.renderBlock (blockSize);

    const double c5 = 1.0 - std::exp (-1.0 / (0.005 * deviceRate));
    std::vector<float> out;

    for (int i = 0; i < blockSize; ++i)
    {
        float left = 0.0f, right = 0.0f;
        rig.player.addFrame (i, left, right);
        EXPECT_FLOAT_EQ (left, right);
        out.push_back (left);
    }

    // The smoothed volume after frame i is 0.8 (1 - (1 - c5)^(i + 1)).
    for (int i : { 0, 239, 479 })
        EXPECT_NEAR (out[(size_t) i], 0.5 * 0.8 * (1.0 - std::pow (1.0 - c5, i + 1)), 0.002) << i;
}

TEST (BackingTrackPlayer, ALoopPlayedTwentyTimesIsTheSongAtAAroundEverySeam)
{
    // At the device's own rate and full speed the song's frames come out unchanged, so the output
    // can be compared with the file frame by frame. The waveform does not meet itself at B.
    testsongs::TempFolder temp;
    auto file = temp.file ("chord.wav");
    auto chord = [] (int channel, juce::int64 frame, double rate)
    {
        const double t = (double) frame / rate;
        return (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 97.0 * t) +
                        0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * (313.0 + 10 * channel) * t));
    };
    ASSERT_TRUE (testsongs::writeSong (file, deviceRate, 6.0, 2, chord, 32));

    constexpr int block = 441; // 2 s is no whole number of blocks: every seam lands mid-stride
    Metronome metronome;
    BackingTrackPlayer player (metronome);
    metronome.prepare (deviceRate);
    player.prepareToPlay (block, deviceRate);
    player.setWaitForReadAhead (true);
    ASSERT_TRUE (player.loadSong (file));
    player.loopA.store (1.0);
    player.loopB.store (3.0);
    player.loopOn.store (true);
    ASSERT_EQ (player.playSong (0, true, 1.0, 3.0), BackingTrackPlayer::PlayResult::started);

    auto expected = [&] (int channel, double songSeconds)
    { return chord (channel, (juce::int64) std::llround (songSeconds * deviceRate), deviceRate); };

    const int seam = (int) std::ceil (BackingTrackPlayer::loopSeamFadeSeconds * deviceRate);
    int seams = 0;

    while (seams < 20)
    {
        const double before = player.songPosition();
        ASSERT_TRUE (player.renderBlock (block));
        const double after = player.songPosition();
        const auto& out = player.getMusicBuffer();

        if (after >= before)
        {
            // Away from a seam: the song itself.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; i += 37)
                    ASSERT_NEAR (out.getSample (c, i), expected (c, before + i / deviceRate), 1.0e-6) << before;
            continue;
        }

        ++seams;
        SCOPED_TRACE (seams);
        EXPECT_GE (before, 3.0);
        EXPECT_NEAR (after, 1.0 + block / deviceRate, 1.0e-9);

        // After the crossfade the block is A's audio, frame for frame.
        for (int c = 0; c < 2; ++c)
            for (int i = seam; i < block; ++i)
                ASSERT_NEAR (out.getSample (c, i), expected (c, 1.0 + i / deviceRate), 1.0e-6) << i;

        // No gap: inside the crossfade the level stays that of the song (a dip to silence
        // would show as a much lower RMS; a click as a peak beyond the song's).
        double sum = 0.0, sumA = 0.0;
        float peak = 0.0f;
        for (int i = 0; i < seam; ++i)
        {
            sum += out.getSample (0, i) * out.getSample (0, i);
            sumA += expected (0, 1.0 + i / deviceRate) * expected (0, 1.0 + i / deviceRate);
            peak = std::max (peak, std::abs (out.getSample (0, i)));
        }
        EXPECT_GT (sum, 0.2 * sumA);
        EXPECT_LE (peak, 0.5f);
    }

    EXPECT_EQ (player.loopJumps.load(), 20);
    EXPECT_EQ (player.cachedLoopJumps.load(), 20); // every jump found A decoded
    EXPECT_EQ (player.emptyRingBlocks.load(), 0);
}

namespace
{
/** An audio thread held inside its block, between the count-in check and the start that
    check decided, until the test lets it go. */
struct HeldStart
{
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, release = false;

    static void hold (void* self)
    {
        auto& h = *static_cast<HeldStart*> (self);
        std::unique_lock<std::mutex> l (h.lock);
        h.held = true;
        h.changed.notify_all();
        h.changed.wait (l, [&h] { return h.release; });
    }

    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> l (lock);
        changed.wait (l, [this] { return held; });
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> l (lock);
        release = true;
        changed.notify_all();
    }
};
} // namespace

TEST (BackingTrackPlayer, CommandsNeverWaitForTheAudioThreadAndAStopAlwaysWins)
{
    testsongs::TempFolder temp;
    const auto first = rampSong (temp, 3.0);
    const auto second = rampSong (temp, 2.0, "second.wav");

    struct Case
    {
        const char* name;
        std::function<void (BackingTrackPlayer&)> command;
        bool playsAfterwards;
        double songLength;
    };

    // Each lands while the audio thread is held just before the start after a count-in. Every
    // command must return although the audio thread cannot run; a stop or a new song must win
    // over the start already decided.
    const Case cases[] = {
        { "Stop", [] (BackingTrackPlayer& p) { p.stopSong(); }, false, 3.0 },
        { "load", [&] (BackingTrackPlayer& p) { EXPECT_TRUE (p.loadSong (second)); }, false, 2.0 },
        { "seek and speed",
          [] (BackingTrackPlayer& p)
          {
              p.seekSong (1.0);
              p.setSpeed (0.5);
          },
          true, 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        ASSERT_TRUE (rig.player.loadSong (first));
        ASSERT_EQ (rig.player.playSong (1), BackingTrackPlayer::PlayResult::countingIn);
        for (int b = 0; b < 100; ++b) // the count-in's second; the start comes in the next block
            ASSERT_FALSE (rig.block());

        HeldStart held;
        rig.player.beforeCountInStart = &HeldStart::hold;
        rig.player.beforeCountInStartContext = &held;

        std::thread audio ([&] { rig.block(); }); // ends the count-in, then the start is decided
        held.waitUntilHeld();

        // Run on another thread, so that a command that waited for the audio thread would fail
        // the test instead of hanging it.
        auto done = std::async (std::launch::async, [&] { c.command (rig.player); });
        const bool returned = done.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
        held.letGo();
        audio.join();
        ASSERT_TRUE (returned);
        done.get();
        rig.player.beforeCountInStart = nullptr;

        for (int b = 0; b < 5; ++b)
            rig.block();
        EXPECT_EQ (rig.player.isPlaying(), c.playsAfterwards);
        EXPECT_DOUBLE_EQ (rig.player.songLength(), c.songLength);
        if (! c.playsAfterwards)
            EXPECT_DOUBLE_EQ (rig.player.songPosition(), 0.0);
        else
            EXPECT_NEAR (rig.player.songPosition(), 1.0 + 6 * 0.5 * blockSeconds, 0.001); // the held block and 5
    }

    // Without any audio thread at all, every command returns at once too.
    Rig idle;
    ASSERT_TRUE (idle.player.loadSong (first));
    auto commands = std::async (std::launch::async,
                                [&]
                                {
                                    for (int round = 0; round < 20; ++round)
                                    {
                                        idle.player.playSong();
                                        idle.player.playSong(); // "Pausa"
                                        idle.player.stopSong();
                                        EXPECT_TRUE (idle.player.loadSong (round % 2 == 0 ? second : first));
                                    }
                                });
    ASSERT_EQ (commands.wait_for (std::chrono::seconds (30)), std::future_status::ready);
    commands.get();
}

//==============================================================================
// "Tono fijo": the speed changes the tempo only.

TEST (BackingTrackPlayerKeepPitch, ToneKeepsItsPitchAndTheDurationScales)
{
    testsongs::TempFolder temp;
    auto file = temp.file ("a440.wav");
    ASSERT_TRUE (testsongs::writeSong (file, fileRate, 3.0, 2, testsongs::sine));

    for (const bool keep : { true, false })
        for (const double speed : { 0.5, 0.75, 1.25 })
        {
            SCOPED_TRACE (juce::String (keep ? "keep pitch " : "tape ") + juce::String (speed));
            Rig rig;
            rig.player.setKeepPitch (keep);
            rig.player.setSpeed (speed);
            ASSERT_TRUE (rig.player.loadSong (file));
            rig.player.playSong();

            // Rising zero crossings over 2 s of device time, after 0.2 s.
            int crossings = 0;
            float previous = 0.0f;
            juce::int64 frames = 0;
            for (int b = 0; b < 20 + 200; ++b)
            {
                ASSERT_TRUE (rig.block());
                frames += blockSize;
                for (int i = 0; i < blockSize && b >= 20; ++i)
                {
                    const float v = rig.songSample (0, i);
                    crossings += previous < 0.0f && v >= 0.0f ? 1 : 0;
                    previous = v;
                }
            }

            const double hz = crossings / 2.0;
            const double expectedHz = keep ? 440.0 : 440.0 * speed;
            EXPECT_NEAR (1200.0 * std::log2 (hz / expectedHz), 0.0, 5.0) << hz << " Hz"; // cents

            frames += rig.playToEnd (10.0);
            EXPECT_NEAR ((double) frames / deviceRate, 3.0 / speed, 0.03);
            EXPECT_NEAR (rig.player.songPosition(), 3.0, 0.001);
        }
}

TEST (BackingTrackPlayerKeepPitch, ClicksKeepTheSongsTimeOverAMinute)
{
    // A click every 0.5 song seconds (120 bpm) at 0.75: one every 0.667 s of output.
    testsongs::TempFolder temp;
    auto file = temp.file ("clicks.wav");
    auto clicks = [] (int, juce::int64 frame, double rate)
    {
        const auto period = (juce::int64) (0.5 * rate);
        const auto k = frame % period;
        return k < 200 ? (float) (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * 2000.0 * k / rate)) : 0.0f;
    };
    ASSERT_TRUE (testsongs::writeSong (file, fileRate, 46.0, 2, clicks));

    Rig rig;
    rig.player.setKeepPitch (true);
    rig.player.setSpeed (0.75);
    ASSERT_TRUE (rig.player.loadSong (file));
    rig.player.playSong();

    std::vector<double> onsets, positionsAtOnset;
    bool inClick = false;
    int quiet = 0;
    juce::int64 frame = 0;
    for (int b = 0; b < 60 * 100; ++b) // 60 s of device time
    {
        const double positionBefore = rig.player.songPosition();
        ASSERT_TRUE (rig.block());
        for (int i = 0; i < blockSize; ++i, ++frame)
        {
            const float v = std::abs (rig.songSample (0, i));
            if (! inClick && v > 0.2f)
            {
                inClick = true;
                onsets.push_back ((double) frame / deviceRate);
                positionsAtOnset.push_back (positionBefore + i * 0.75 / deviceRate);
            }
            quiet = v < 0.01f ? quiet + 1 : 0;
            if (quiet > 2000)
                inClick = false;
        }
    }

    ASSERT_GE (onsets.size(), 89u);
    double worst = 0.0, worstPosition = 0.0;
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        worst = std::max (worst, std::abs (onsets[k] - (onsets[0] + k * 0.5 / 0.75)));
        // What the player reports at a click is the click's song time.
        worstPosition = std::max (worstPosition, std::abs (positionsAtOnset[k] - k * 0.5));
    }
    EXPECT_LT (worst, 0.003);
    EXPECT_LT (worstPosition, blockSeconds);
}

TEST (BackingTrackPlayerKeepPitch, LoopJumpsStaySeamlessAndThePositionFollows)
{
    testsongs::TempFolder temp;
    auto file = temp.file ("a440.wav");
    ASSERT_TRUE (testsongs::writeSong (file, fileRate, 6.0, 2, testsongs::sine));

    Rig rig;
    rig.player.setKeepPitch (true);
    rig.player.setSpeed (0.75);
    ASSERT_TRUE (rig.player.loadSong (file));
    rig.player.loopA.store (1.0);
    rig.player.loopB.store (2.0);
    rig.player.loopOn.store (true);
    rig.player.playSong (0, true, 1.0, 2.0);

    // No click between the seams either, where the cached frames at A hand over to the ring:
    // the tone's second difference never jumps there. A 0.5 sine at 440 Hz has one of
    // 0.5 (2 pi 440 / 48000)^2 = 0.0017 at most. The blocks of a seam are left out: its 3 ms
    // fade between two phases of the tone bends the curve by design.
    const double toneCurve = 0.5 * std::pow (2.0 * juce::MathConstants<double>::pi * 440.0 / deviceRate, 2.0);
    double worstCurve = 0.0, worstAt = 0.0;
    float previous[2] {};
    juce::int64 frame = 0;
    int lastSeamBlock = -10;

    int jumps = 0;
    for (int b = 0; b < 700 && jumps < 5; ++b)
    {
        const double before = rig.player.songPosition();
        ASSERT_TRUE (rig.block());
        const double after = rig.player.songPosition();
        if (after < before)
            lastSeamBlock = b;
        for (int i = 0; i < blockSize; ++i, ++frame)
        {
            const float v = rig.songSample (0, i);
            const double curve = std::abs (v - 2.0f * previous[1] + previous[0]);
            if (b >= 20 && b > lastSeamBlock + 1 && curve > worstCurve)
            {
                worstCurve = curve;
                worstAt = (double) frame / deviceRate;
            }
            previous[0] = previous[1];
            previous[1] = v;
        }
        if (after >= before)
        {
            EXPECT_NEAR (after - before, blockSeconds * 0.75, 1.0e-6);
            continue;
        }

        ++jumps;
        EXPECT_GE (before, 2.0);
        EXPECT_NEAR (after, 1.0 + blockSeconds * 0.75, 1.0e-6);

        // No gap: the seam's block carries the tone at its level (a 0.5 sine: RMS 0.354).
        double sum = 0.0;
        for (int i = 0; i < blockSize; ++i)
            sum += rig.songSample (0, i) * rig.songSample (0, i);
        EXPECT_GT (std::sqrt (sum / blockSize), 0.25);
    }

    EXPECT_EQ (jumps, 5);
    EXPECT_EQ (rig.player.cachedLoopJumps.load(), 5);
    EXPECT_EQ (rig.player.emptyRingBlocks.load(), 0);
    EXPECT_LT (worstCurve, 2.0 * toneCurve) << "at " << worstAt << " s of output";
}

TEST (BackingTrackPlayer, AWaitAfterASeekDoesNotHangOnARingFullOfFramesFromBeforeIt)
{
    testsongs::TempFolder temp;
    Rig rig;
    ASSERT_TRUE (rig.player.loadSong (rampSong (temp, 30.0)));
    // The whole ring decoded from the start (32 blocks of 1024 file frames)...
    ASSERT_TRUE (rig.player.waitUntilBuffered (35000, 10000));

    // ...then a seek, as an offline render's Play with the loop on or a take's song start make
    // it before the block that follows it: the decoder can go on only once that block drops
    // the old frames, so the wait must leave the decoding to the block.
    rig.player.seekSong (10.0);
    rig.player.playSong(); // as a take's export resumes it there
    EXPECT_TRUE (rig.player.waitUntilBuffered (blockSize, 2000));
    EXPECT_TRUE (rig.block());
    EXPECT_NEAR (rig.player.songPosition(), 10.0 + blockSeconds, 1.0e-3);
    // Once the block has followed the seek, the wait waits for the decoder again.
    EXPECT_TRUE (rig.player.waitUntilBuffered (blockSize, 10000));
}
