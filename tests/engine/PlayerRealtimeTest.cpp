#include "engine/AudioEngine.h"
#include "support/AllocationCounter.h"
#include "support/EngineTestSupport.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

using namespace enginetest;

// A song playing under the drums, with a count-in, the metronome and loop jumps: the callback must
// still allocate nothing. The transport's own start and seek run on the audio thread here (the
// start after the count-in and the loop jump). Locks do happen with a song loaded: the framework's
// transport, resampler and read-ahead buffer serialise themselves with short locks of their own
// (never ours); their number per block is small and fixed.
TEST (PlayerRealtime, CallbackWithASongAllocatesNothing)
{
    if (! testsupport::realtimeChecksActive())
        GTEST_SKIP() << "allocation and lock hooks are not available in this build";

    testsongs::TempFolder temp;
    const auto song = temp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 10.0, 2, testsongs::sine, 16));

    AudioEngine engine;
    engine.prepareToRender (48000.0, 64);
    engine.player.setWaitForReadAhead (false); // as on a device: the block never waits
    engine.player.setSpeed (0.75);
    ASSERT_TRUE (engine.player.loadSong (song));
    engine.player.loopA.store (1.0);
    engine.player.loopB.store (2.0);
    engine.player.loopOn.store (true);
    engine.metronome.metroOn.store (true);
    ASSERT_EQ (engine.player.playSong (1, true, 1.0, 2.0), BackingTrackPlayer::PlayResult::countingIn);

    std::vector<float> left (64), right (64);
    float* outputs[2] = { left.data(), right.data() };
    long allocations = 0, mostLocks = 0;
    int jumps = 0;
    bool started = false;
    double last = engine.player.songPosition();

    for (int block = 0; block < 5 * 48000 / 64; ++block) // 5 s
    {
        if (block % 50 == 0)
            engine.hitQueue.push (hit (block % 100 == 0 ? piece::kick : piece::snare, 100));
        if (block % 8 == 0) // keep the render near real time, so the read-ahead keeps up
            juce::Thread::sleep (1);

        testsupport::ScopedRealtimeCheck check;
        engine.renderBlock (outputs, 2, 64);
        check.disarm();
        allocations += check.allocations();
        mostLocks = std::max (mostLocks, check.locks());

        started = started || engine.player.isPlaying();
        const double position = engine.player.songPosition();
        if (position < last)
            ++jumps;
        last = position;
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_LE (mostLocks, 10);
    EXPECT_TRUE (started);
    EXPECT_GE (jumps, 2);
    std::cout << "most framework locks in one block with a song: " << mostLocks << "\n";
}
