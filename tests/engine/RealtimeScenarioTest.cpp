// The real-time rule over a scenario with everything at work at once: kit samples in every
// slot and layer, the hi-hat pedal and its chokes, all strips with their parameters moving,
// reverb sends, the limiter switched, test hits, voices stolen and running out, a song with
// a loop and speed changes, the metronome and two count-ins, and the statistics.
//
// No lock at all, the song path included: the player copies from its own ring of decoded
// frames. LockOrigins names where any lock came from.

#include "engine/AudioEngine.h"
#include "soak/EngineScenario.h"
#include "support/AllocationCounter.h"
#include "support/EngineTestAccess.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
std::string describe (const testsupport::LockOrigins& origins)
{
    std::string text;
    for (auto& s : origins.stacks)
        text += "lock of ours taken at:\n" + s;
    return text;
}
} // namespace

TEST (RealtimeScenario, EverythingAtOnceNeitherAllocatesNorTakesALockOfOurs)
{
    // Without the allocation and lock hooks (the sanitizer builds bring their own) the
    // counts stay 0; the scenario still runs its threads, for the thread sanitizer.

    testsongs::TempFolder temp;
    const auto song = temp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 8.0, 2, testsongs::sine, 16));

    AudioEngine engine;
    EngineTestAccess inside (engine);
    auto kit = scenario::makeFullKit (3);
    engine.swapSampleBank (kit);
    inside.hiHatCC4 = true;
    inside.pedalPosition = 40;
    for (auto& c : inside.channels)
    {
        c.compress = true;
        c.reverb = 0.4f;
    }
    engine.prepareToRender (48000.0, 64);

    // A song with a loop and a count-in, the metronome, and the speed changed while it plays.
    inside.player.setWaitForReadAhead (false); // as on a device: the block never waits
    ASSERT_TRUE (inside.player.loadSong (song));
    inside.player.setSpeed (0.8);
    inside.player.loopA = 1.0; // what the play screen stores for its "Loop A/B" switch
    inside.player.loopB = 2.5;
    inside.player.loopOn = true;
    inside.metronome.metroOn = true;
    inside.metronome.bpm = 140;
    ASSERT_EQ (inside.player.playSong (1, true, 1.0, 2.5),
               BackingTrackPlayer::PlayResult::countingIn);

    std::vector<float> left (512), right (512);
    float* outputs[2] = { left.data(), right.data() };
    scenario::RandomSession session (engine, 77);

    long allocations = 0;
    testsupport::LockOrigins ours;
    int mostBusy = 0, countIns = 0, loopJumps = 0, statsMismatches = 0;
    bool wasCountingIn = true, played = false;
    double lastPosition = 0.0;

    constexpr int blocksPerSecond = 48000 / 64;
    constexpr int blocks = 30 * blocksPerSecond;
    for (int block = 0; block < blocks; ++block)
    {
        // The MIDI and message threads' share, outside the check.
        session.beforeBlock();
        if (block > 0 && block % (4 * blocksPerSecond) == 0)
            inside.player.setSpeed (block % (8 * blocksPerSecond) == 0 ? 0.75 : 1.25);
        if (block == 15 * blocksPerSecond)
        {
            inside.player.stopSong();
            EXPECT_EQ (inside.player.playSong (2, true, 1.0, 2.5),
                       BackingTrackPlayer::PlayResult::countingIn);
        }
        if (block == 20 * blocksPerSecond)
        {
            inside.metronome.metroFollow = true;
            inside.metronome.bpm = 200;
            inside.metronome.beatsPerBar = 3;
            inside.player.musicVolume = 0.8f;
        }
        if (block % 32 == 0) // let the read-ahead thread decode now and then
            juce::Thread::sleep (1);

        // Now and then a device block longer than the prepared size.
        const int frames = block % 997 == 0 ? 512 : 64;

        testsupport::ScopedRealtimeCheck check (true);
        engine.renderBlock (outputs, 2, frames);
        check.disarm();

        allocations += check.allocations();
        if (check.locks() > 0)
        {
            const auto origins = check.lockOrigins();
            ours.ours += origins.ours;
            for (auto& s : origins.stacks)
                if (ours.stacks.size() < 5)
                    ours.stacks.push_back (s);
        }

        const bool countingIn = inside.metronome.getCountInRemaining() > 0;
        countIns += wasCountingIn && ! countingIn ? 1 : 0;
        wasCountingIn = countingIn;
        played = played || EngineControl (engine).isPlaying();
        const double position = EngineControl (engine).getSongPosition();
        loopJumps += position < lastPosition - 0.5 ? 1 : 0;
        lastPosition = position;
        statsMismatches += inside.stats.activeVoices.load() != engine.countBusyVoices() ? 1 : 0;
        if (block % 64 == 0)
            mostBusy = std::max (mostBusy, engine.countBusyVoices());
    }

    EXPECT_TRUE (played);
    EXPECT_EQ (countIns, 2);
    EXPECT_GE (loopJumps, 4);
    EXPECT_EQ (statsMismatches, 0);
    EXPECT_TRUE (std::isfinite (inside.stats.cpuLoad.load()));
    EXPECT_EQ (scenario::checkInvariants (engine), "");
    EXPECT_EQ ((long) inside.handledEvents.load(), session.expectedHandledEvents());
    EXPECT_EQ (mostBusy, AudioEngine::numVoices);
    std::cout << "real-time scenario: " << blocks << " blocks, no lock; " << loopJumps << " loop jumps, "
              << inside.player.emptyRingBlocks.load() << " blocks with the song's ring empty\n";

    inside.player.stopSong();
    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (ours.ours, 0) << describe (ours);
}

namespace
{
void* volatile scenarioSink = nullptr;
}

// Outside an anonymous namespace, so that its name is in the symbol table.
namespace realtimetest
{
/** A source of ours that takes a lock of its own while the transport pulls it. */
class LockingSource : public juce::MemoryAudioSource
{
public:
    explicit LockingSource (juce::AudioBuffer<float>& audio) : juce::MemoryAudioSource (audio, false, true) {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        const juce::ScopedLock sl (lock);
        juce::MemoryAudioSource::getNextAudioBlock (info);
    }

private:
    juce::CriticalSection lock;
};
} // namespace realtimetest

/** Every lock counts, the framework's included: the framework transport's own callback lock,
    the lock a source of ours takes while the transport pulls it, and one the test takes
    itself are all reported, each with its stack. */
TEST (RealtimeScenario, LockOriginsCountTheFrameworksLocksToo)
{
    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();

    juce::AudioBuffer<float> song (2, 4096);
    song.clear();
    realtimetest::LockingSource source (song);
    juce::AudioTransportSource transport;
    transport.setSource (&source);
    transport.prepareToPlay (64, 48000.0);
    transport.start();

    juce::AudioBuffer<float> out (2, 64);
    juce::CriticalSection ourLock;

    testsupport::ScopedRealtimeCheck check (true);
    {
        const juce::AudioSourceChannelInfo info (out);
        transport.getNextAudioBlock (info);
        const juce::ScopedLock sl (ourLock);
        scenarioSink = &out;
    }
    check.disarm();

    const auto origins = check.lockOrigins();
    EXPECT_GE (origins.ours, 3) << describe (origins);
    auto stackNaming = [&] (const char* name)
    {
        return std::count_if (origins.stacks.begin(), origins.stacks.end(),
                              [name] (const std::string& s) { return s.find (name) != std::string::npos; });
    };
    EXPECT_GE (stackNaming ("juce::AudioTransportSource::"), 1) << describe (origins);
    EXPECT_EQ (stackNaming ("LockingSource"), 1) << describe (origins);
    EXPECT_GE (stackNaming ("LockOriginsCountTheFrameworksLocksToo"), 1) << describe (origins);

    transport.stop();
    transport.setSource (nullptr);
}
