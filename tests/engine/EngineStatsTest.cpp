/*
 * Feeds made-up block durations and peaks to a fresh EngineStats in each test, then reads back the
 * load, overload, peak and voice values. Passing the duration in seconds keeps the load results
 * exact and repeatable; only the last test depends on a real clock.
 */
#include "engine/EngineStats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 480; // 10 ms
} // namespace

TEST (EngineStats, AZeroFrameBlockChangesNoLoadOrPeakCounter)
{
    EngineStats stats;
    stats.endBlock (frames, rate, 7, 0.5f, 0.012); // 120 % load: one overload
    // The load starts at 0 and moves a tenth of the way to each block's value, so 120 % gives 12.
    const float load = stats.cpuLoad.load();
    ASSERT_NEAR (load, 12.0f, 1.0e-3f);
    ASSERT_EQ (stats.overloadCount.load(), 1);

    stats.endBlock (0, rate, 7, 0.0f, 1.0);

    EXPECT_EQ (stats.cpuLoad.load(), load);
    EXPECT_EQ (stats.overloadCount.load(), 1);
    EXPECT_EQ (stats.peakCount.load(), 0);
    EXPECT_EQ (stats.activeVoices.load(), 7);
}

TEST (EngineStats, ALoudBlockCountsOnceInPeakCount)
{
    struct Case
    {
        float peak;
        int expected;
    };

    const Case cases[] = { { 0.5f, 0 }, { 0.95f, 0 }, { 0.9501f, 1 }, { 3.0f, 1 } };

    for (const auto& c : cases)
    {
        EngineStats stats;
        stats.endBlock (frames, rate, 0, c.peak, 0.001);
        EXPECT_EQ (stats.peakCount.load(), c.expected) << c.peak;

        // A quiet block must neither add to the count nor reset it.
        stats.endBlock (frames, rate, 0, 0.2f, 0.001);
        EXPECT_EQ (stats.peakCount.load(), c.expected) << c.peak;
    }
}

TEST (EngineStats, CpuLoadConvergesWithATimeConstantOfAboutTenBlocks)
{
    EngineStats stats;
    const double target = 40.0; // percent: 4 ms of a 10 ms block

    for (int n = 1; n <= 60; ++n)
    {
        stats.endBlock (frames, rate, 0, 0.0f, 0.004);
        // The gap to the target shrinks to 0.9^n: 4 % after one block, 7.6 % after two.
        EXPECT_NEAR (stats.cpuLoad.load(), target * (1.0 - std::pow (0.9, n)), 1.0e-3) << n;

        // One time constant (63 %) is passed between the ninth and the tenth block.
        if (n == 9)
        {
            // The mark is about 25.28 %; block nine reaches 24.50 % and block ten 26.05 %.
            EXPECT_LT (stats.cpuLoad.load(), target * (1.0 - std::exp (-1.0)));
        }
        else if (n == 10)
        {
            EXPECT_GT (stats.cpuLoad.load(), target * (1.0 - std::exp (-1.0)));
        }
    }

    EXPECT_EQ (stats.overloadCount.load(), 0);
}

TEST (EngineStats, BlocksLongerThanTheirDurationAreOverloads)
{
    EngineStats stats;
    stats.endBlock (frames, rate, 0, 0.0f, 0.0099);
    EXPECT_EQ (stats.overloadCount.load(), 0);
    // Overloads are judged per block, not on the smoothed load, which is only about 19 % here.
    stats.endBlock (frames, rate, 0, 0.0f, 0.0101);
    EXPECT_EQ (stats.overloadCount.load(), 1);
    stats.endBlock (frames, rate, 0, 0.0f, 0.05);
    EXPECT_EQ (stats.overloadCount.load(), 2);
}

TEST (EngineStats, TheMeasuredFormTimesTheBlockWithTheSteadyClock)
{
    EngineStats stats;
    // A start time instead of a duration makes the elapsed time vary, so only its plausibility is
    // checked.
    stats.endBlock (frames, rate, 96, 0.3f, EngineStats::Clock::now());

    EXPECT_TRUE (std::isfinite (stats.cpuLoad.load()));
    EXPECT_GE (stats.cpuLoad.load(), 0.0f);
    EXPECT_EQ (stats.activeVoices.load(), 96);
}
