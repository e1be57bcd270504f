// A long offline run of dense random playing. TISKALON_SOAK_SECONDS sets the simulated
// length (default 60 s); a full hour is run by hand with TISKALON_SOAK_SECONDS=3600.

#include "soak/EngineScenario.h"
#include "support/EngineTestAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 64;

double soakSeconds()
{
    if (const char* text = std::getenv ("TISKALON_SOAK_SECONDS"))
    {
        const double s = std::atof (text);
        if (s > 0.0)
            return s;
    }
    return 60.0;
}
} // namespace

TEST (EngineSoak, DenseRandomPlayingStaysBoundedAndReturnsToRest)
{
    const double seconds = soakSeconds();
    const auto blocks = (long) (seconds * rate / blockFrames);

    AudioEngine engine;
    EngineTestAccess inside (engine);
    auto kit = scenario::makeFullKit();
    engine.swapSampleBank (kit);
    inside.hiHatCC4 = true;
    engine.prepareToRender (rate, blockFrames);

    ASSERT_EQ (scenario::checkInvariants (engine), "");
    ASSERT_EQ (engine.countBusyVoices(), 0);
    ASSERT_EQ (inside.handledEvents.load(), 0);

    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[2] = { left.data(), right.data() };
    scenario::RandomSession session (engine, 20261222);

    const auto wallStart = std::chrono::steady_clock::now();
    long firstBadBlock = -1;
    float badPeak = 0.0f;
    juce::String broken;
    int mostBusy = 0;
    long fullBlocks = 0;

    for (long b = 0; b < blocks; ++b)
    {
        session.beforeBlock();
        engine.renderBlock (outputs, 2, blockFrames);

        const float peak = scenario::blockPeak (left.data(), right.data(), blockFrames);
        if (! (peak <= 0.95f))
        {
            firstBadBlock = b;
            badPeak = peak;
            break;
        }

        // The full check walks the pool and the bank; every 64th block is plenty.
        if (b % 64 == 0)
        {
            broken = scenario::checkInvariants (engine);
            if (broken.isNotEmpty())
            {
                firstBadBlock = b;
                break;
            }
            const int busy = engine.countBusyVoices();
            mostBusy = std::max (mostBusy, busy);
            fullBlocks += busy == AudioEngine::numVoices ? 1 : 0;
        }
    }

    ASSERT_EQ (firstBadBlock, -1) << "at " << (double) firstBadBlock * blockFrames / rate << " s: peak " << badPeak
                                  << " " << broken;

    // Hands off: every sound must end, the reverb and the limiter settle, and the engine is
    // back where it started, with every event counted.
    const int quietBlocks = (int) (5.0 * rate / blockFrames);
    float lastSecondPeak = 0.0f;
    for (int b = 0; b < quietBlocks; ++b)
    {
        engine.renderBlock (outputs, 2, blockFrames);
        if (b >= quietBlocks - (int) (rate / blockFrames))
            lastSecondPeak = std::max (lastSecondPeak, scenario::blockPeak (left.data(), right.data(), blockFrames));
    }

    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    std::cout << "soak: " << seconds << " s simulated (" << blocks << " blocks of " << blockFrames << " at " << rate
              << " Hz) in " << wall << " s; " << inside.handledEvents.load() << " events; up to "
              << mostBusy << " busy voices, the whole pool in " << fullBlocks << " of " << (blocks + 63) / 64
              << " sampled blocks" << std::endl;

    EXPECT_EQ (scenario::checkInvariants (engine), "");
    EXPECT_EQ (engine.countBusyVoices(), 0);
    EXPECT_EQ (inside.hitQueue.pending(), 0);
    EXPECT_EQ (inside.testHit.load(), -1);
    EXPECT_EQ ((long) inside.handledEvents.load(), session.expectedHandledEvents());
    EXPECT_LT (lastSecondPeak, 1.0e-4f);
    EXPECT_EQ (mostBusy, AudioEngine::numVoices); // dense enough to steal voices
}
