#include "engine/EngineStats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 480; // 10 ms

/** One block whose mix has the given peak and which took elapsed seconds. */
void block (EngineStats& stats, float peak, double elapsed, int n = frames, int voices = 0)
{
    stats.beginBlock();

    for (int i = 0; i < n; ++i)
        stats.trackPeak (i == n / 2 ? peak : 0.1f, -0.1f);

    stats.endBlock (n, rate, voices, elapsed);
}
} // namespace

TEST (EngineStats, AZeroFrameBlockChangesNoLoadOrPeakCounter)
{
    EngineStats stats;
    block (stats, 0.5f, 0.012, frames, 7); // 120 % load: one overload
    const float load = stats.cpuLoad.load();
    ASSERT_NEAR (load, 12.0f, 1.0e-3f);
    ASSERT_EQ (stats.overloadCount.load(), 1);

    stats.beginBlock();
    stats.endBlock (0, rate, 7, 1.0);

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

    const Case cases[] = {{0.5f, 0}, {0.95f, 0}, {0.9501f, 1}, {3.0f, 1}, {-1.2f, 1}};

    for (const auto& c : cases)
    {
        EngineStats stats;
        stats.beginBlock();

        // Every frame of the block is over the threshold: still one count.
        for (int i = 0; i < frames; ++i)
            stats.trackPeak (0.1f, c.peak);

        stats.endBlock (frames, rate, 0, 0.001);
        EXPECT_EQ (stats.peakCount.load(), c.expected) << c.peak;

        block (stats, 0.2f, 0.001);
        EXPECT_EQ (stats.peakCount.load(), c.expected) << c.peak;
    }
}

TEST (EngineStats, CpuLoadConvergesWithATimeConstantOfAboutTenBlocks)
{
    EngineStats stats;
    const double target = 40.0; // percent: 4 ms of a 10 ms block

    for (int n = 1; n <= 60; ++n)
    {
        block (stats, 0.0f, 0.004);
        EXPECT_NEAR (stats.cpuLoad.load(), target * (1.0 - std::pow (0.9, n)), 1.0e-3) << n;

        // One time constant (63 %) is passed between the ninth and the tenth block.
        if (n == 9)
        {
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
    block (stats, 0.0f, 0.0099);
    EXPECT_EQ (stats.overloadCount.load(), 0);
    block (stats, 0.0f, 0.0101);
    EXPECT_EQ (stats.overloadCount.load(), 1);
    block (stats, 0.0f, 0.05);
    EXPECT_EQ (stats.overloadCount.load(), 2);
}

TEST (EngineStats, TheMeasuredFormTimesTheBlockWithTheSteadyClock)
{
    EngineStats stats;
    stats.beginBlock();
    stats.trackPeak (0.3f, 0.2f);
    stats.endBlock (frames, rate, 96);

    EXPECT_TRUE (std::isfinite (stats.cpuLoad.load()));
    EXPECT_GE (stats.cpuLoad.load(), 0.0f);
    EXPECT_EQ (stats.activeVoices.load(), 96);
}
