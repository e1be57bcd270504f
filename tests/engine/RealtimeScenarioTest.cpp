// The real-time rule over a scenario with everything at work at once: kit samples in every
// slot and layer, the hi-hat pedal and its chokes, all strips with their parameters moving,
// reverb sends, the limiter switched, test hits, and voices stolen and running out.
//
// Locks: the framework's transport (juce::AudioTransportSource) serialises its calls with
// its own CriticalSection, and so does the read-ahead buffer inside it; a block that plays
// a song takes them by design. LockOrigins tells those from any lock of ours, which must
// never happen.

#include "engine/AudioEngine.h"
#include "soak/EngineScenario.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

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
    if (! testsupport::realtimeChecksActive())
        GTEST_SKIP() << "allocation and lock hooks are not available in this build";

    AudioEngine engine;
    auto kit = scenario::makeFullKit (3);
    engine.swapSampleBank (kit);
    engine.hiHatCC4 = true;
    engine.pedalPosition = 40;
    for (auto& c : engine.channels)
    {
        c.compress = true;
        c.reverb = 0.4f;
    }
    engine.prepareToRender (48000.0, 64);

    std::vector<float> left (512), right (512);
    float* outputs[2] = { left.data(), right.data() };
    scenario::RandomSession session (engine, 77);

    long allocations = 0, transportLocks = 0;
    testsupport::LockOrigins ours;
    int mostBusy = 0;

    constexpr int blocks = 30 * 48000 / 64; // 30 s of playing
    for (int block = 0; block < blocks; ++block)
    {
        session.beforeBlock(); // the MIDI and message threads' share, outside the check

        // Now and then a device block longer than the prepared size.
        const int frames = block % 997 == 0 ? 512 : 64;

        testsupport::ScopedRealtimeCheck check (true);
        engine.renderBlock (outputs, 2, frames);
        check.disarm();

        allocations += check.allocations();
        if (check.locks() > 0)
        {
            const auto origins = check.lockOrigins();
            transportLocks += origins.transport;
            ours.ours += origins.ours;
            for (auto& s : origins.stacks)
                if (ours.stacks.size() < 5)
                    ours.stacks.push_back (s);
        }
        if (block % 64 == 0)
            mostBusy = std::max (mostBusy, engine.countBusyVoices());
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (ours.ours, 0) << describe (ours);
    EXPECT_EQ (scenario::checkInvariants (engine), "");
    EXPECT_EQ ((long) engine.handledEvents.load(), session.expectedHandledEvents());
    EXPECT_EQ (mostBusy, AudioEngine::numVoices);
    std::cout << "real-time scenario: " << blocks << " blocks, " << transportLocks
              << " locks of the framework's transport, none of ours\n";
}

namespace
{
void* volatile sink = nullptr;
}

/** The origin of a lock: the framework transport's own callback lock is told from a lock
    that our code takes, even through the framework's CriticalSection. */
TEST (RealtimeScenario, LockOriginsTellTheTransportFromOurs)
{
    if (! testsupport::realtimeChecksActive())
        GTEST_SKIP() << "allocation and lock hooks are not available in this build";

    juce::AudioBuffer<float> song (2, 4096);
    song.clear();
    juce::MemoryAudioSource source (song, false, true);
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
        sink = &out;
    }
    check.disarm();

    const auto origins = check.lockOrigins();
    EXPECT_GE (origins.transport, 1);
    EXPECT_EQ (origins.ours, 1) << describe (origins);
    ASSERT_EQ (origins.stacks.size(), 1u);
    EXPECT_NE (origins.stacks[0].find ("LockOriginsTellTheTransportFromOurs"), std::string::npos) << origins.stacks[0];

    transport.stop();
    transport.setSource (nullptr);
}
