#include "engine/AudioEngine.h"
#include "support/AllocationCounter.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

using namespace enginetest;

// A song playing under the drums, with a count-in, the metronome and loop jumps: the callback must
// still allocate nothing and take no lock at all, the start after the count-in and the loop jump
// included.
TEST (PlayerRealtime, CallbackWithASongAllocatesNothing)
{
    // Without the allocation and lock hooks (the sanitizer builds bring their own) the
    // scenario still runs its threads, for the thread sanitizer, and the counts are skipped.

    testsongs::TempFolder temp;
    const auto song = temp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 10.0, 2, testsongs::sine, 16));

    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (48000.0, 64);
    inside.player.setWaitForReadAhead (false); // as on a device: the block never waits
    inside.player.setSpeed (0.75);
    ASSERT_TRUE (inside.player.loadSong (song));
    inside.player.loopA.store (1.0);
    inside.player.loopB.store (2.0);
    inside.player.loopOn.store (true);
    inside.metronome.metroOn.store (true);
    ASSERT_EQ (inside.player.playSong (1, true, 1.0, 2.0),
               BackingTrackPlayer::PlayResult::countingIn);

    std::vector<float> left (64), right (64);
    float* outputs[2] = { left.data(), right.data() };
    long allocations = 0, mostLocks = 0;
    int jumps = 0;
    bool started = false;
    double last = EngineControl (engine).getSongPosition();

    for (int block = 0; block < 5 * 48000 / 64; ++block) // 5 s
    {
        if (block % 50 == 0)
            inside.hitQueue.push (hit (block % 100 == 0 ? piece::kick : piece::snare, 100));
        if (block % 8 == 0) // keep the render near real time, so the read-ahead keeps up
            juce::Thread::sleep (1);

        testsupport::ScopedRealtimeCheck check;
        engine.renderBlock (outputs, 2, 64);
        check.disarm();
        allocations += check.allocations();
        mostLocks = std::max (mostLocks, check.locks());

        started = started || EngineControl (engine).isPlaying();
        const double position = EngineControl (engine).getSongPosition();
        if (position < last)
            ++jumps;
        last = position;
    }

    EXPECT_TRUE (started);
    EXPECT_GE (jumps, 2);
    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (mostLocks, 0);
}

// The device's rate drops with a song loaded and playing (96 kHz to 48 kHz): the rate
// conversion then pulls twice the file frames per block, and its first block must still
// allocate nothing.
TEST (PlayerRealtime, ADeviceRateDropWithASongPlayingAllocatesNothing)
{
    // Without the allocation and lock hooks (the sanitizer builds bring their own) the
    // scenario still runs its threads, for the thread sanitizer, and the counts are skipped.

    testsongs::TempFolder temp;
    const auto song = temp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 96000.0, 3.0, 2, testsongs::sine));

    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (96000.0, 512);
    ASSERT_TRUE (inside.player.loadSong (song));
    inside.player.setSpeed (1.5);
    ASSERT_EQ (inside.player.playSong(), BackingTrackPlayer::PlayResult::started);
    render (engine, 20 * 512, 512);

    long allocations = 0, locks = 0;
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        engine.prepareToRender (rate, 512); // what the device restart does, outside the callback
        inside.player.waitUntilBuffered (512, 10000);

        std::vector<float> left (512), right (512);
        float* outputs[2] = { left.data(), right.data() };
        testsupport::ScopedRealtimeCheck check;
        engine.renderBlock (outputs, 2, 512);
        check.disarm();

        allocations += check.allocations();
        locks += check.locks();
        EXPECT_TRUE (EngineControl (engine).isPlaying());
        EXPECT_GT (inside.player.getMusicBuffer().getMagnitude (0, 0, 512), 0.1f);
    }
    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

namespace
{
/** Just enough of a device for the engine's device start. */
class StartedDevice : public juce::AudioIODevice
{
public:
    StartedDevice() : juce::AudioIODevice ("test", "test") {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64 }; }
    int getDefaultBufferSize() override { return 64; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 64; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};
} // namespace

// Hits that arrive while no device runs are from the past when audio returns: played then, they
// would all start in the first block at once (a burst of up to 96 voices). Hits after the start
// play as usual.
TEST (PlayerRealtime, HitsQueuedWhileNoDeviceRanAreDroppedAtTheDeviceStart)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    StartedDevice device;

    for (int i = 0; i < 200; ++i)
        inside.hitQueue.push (hit (i % 2 == 0 ? piece::kick : piece::snare, 100));

    engine.audioDeviceAboutToStart (&device);
    render (engine, 64, 64);
    EXPECT_EQ (engine.countBusyVoices(), 0);
    EXPECT_EQ (inside.handledEvents.load(), 0);

    inside.hitQueue.push (hit (piece::kick, 100));
    render (engine, 64, 64);
    EXPECT_EQ (engine.countBusyVoices(), 1);
    engine.audioDeviceStopped();
}
