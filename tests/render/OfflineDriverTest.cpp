#include "render/OfflineDriver.h"

#include "engine/EngineControl.h"
#include "midi/MidiMap.h"
#include "session/SessionCore.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double driverRate = 48000.0;

/** Snare hits (the factory map's note 38), one every quarter second for this long. */
MidiPerformance snareHits (double seconds)
{
    MidiPerformance p;
    for (double t = 0.0; t <= seconds; t += 0.25)
        p.messages.push_back ({ (juce::int64) (t * driverRate), juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100) });
    p.lastSeconds = seconds;
    return p;
}

/** A sink that keeps every frame it is given, and can be told to fail. */
struct CollectingSink
{
    std::vector<float> left, right;
    int calls = 0;
    bool fail = false;

    RenderSink sink()
    {
        return { "memory", [this] (const float* l, const float* r, int n)
                 {
                     ++calls;
                     left.insert (left.end(), l, l + n);
                     right.insert (right.end(), r, r + n);
                     return ! fail;
                 } };
    }
};

struct Drive
{
    juce::String error;
    DriveReport report;
    CollectingSink out;
    std::vector<double> progress;
};

Drive drive (int blockSize, const MidiPerformance& events, DriveOptions options = {}, int cancelAtCall = -1,
             bool failSink = false)
{
    Drive d;
    d.out.fail = failSink;
    OfflineDriver driver (driverRate, blockSize);
    driver.getSession().useMidiMap (defaultMidiMap());
    driver.prepare();
    options.progress = [&d, cancelAtCall] (double p)
    {
        d.progress.push_back (p);
        return (int) d.progress.size() != cancelAtCall;
    };
    d.error = driver.run (events, d.out.sink(), options, d.report);
    return d;
}
} // namespace

TEST (OfflineDriver, ProgressRisesToOneAndEverySampleReachesTheSink)
{
    const auto events = snareHits (2.0);
    const auto d = drive (64, events);
    ASSERT_EQ (d.error, juce::String());
    EXPECT_EQ (d.report.hits, (int) events.messages.size());
    EXPECT_EQ (d.report.eventsFrames, (juce::int64) (2.0 * driverRate));
    // The snare rings out past the events, in whole blocks, and then the render stops.
    EXPECT_GT (d.report.frames, d.report.eventsFrames);
    EXPECT_LT (d.report.frames, d.report.eventsFrames + (juce::int64) (60.0 * driverRate));
    EXPECT_EQ ((size_t) d.report.frames, d.out.left.size());
    EXPECT_EQ (d.out.left.size(), d.out.right.size());
    // Chunks of several blocks, not one call per block.
    EXPECT_LT (d.out.calls * 8, d.report.blocks);

    // Every 64 blocks, rising to 1 where the events end, 1 while the drums ring and at the end.
    ASSERT_EQ (d.progress.size(), (size_t) (d.report.blocks / 64 + 1));
    for (size_t i = 1; i < d.progress.size(); ++i)
        EXPECT_TRUE (d.progress[i] > d.progress[i - 1] || d.progress[i] == 1.0) << i << ": " << d.progress[i];
    EXPECT_DOUBLE_EQ (d.progress.back(), 1.0);
    EXPECT_NEAR (d.progress.front(), 64.0 * 64.0 / (2.0 * driverRate), 1e-9);

    // The hits sound: the output is not silence.
    float peak = 0.0f;
    for (auto x : d.out.left)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 0.01f);
}

TEST (OfflineDriver, CancelStopsAtTheNextProgressCallAndAFailedSinkIsAnError)
{
    const auto events = snareHits (4.0);
    const auto cancelled = drive (128, events, {}, 2);
    EXPECT_EQ (cancelled.error, juce::String (OfflineDriver::cancelledText));
    EXPECT_EQ (cancelled.report.blocks, 2 * 64);
    EXPECT_EQ (cancelled.progress.size(), 2u); // no 1.0 after a cancel
    EXPECT_LE (cancelled.out.left.size(), (size_t) (2 * 64 * 128));

    const auto failed = drive (128, events, {}, -1, true);
    EXPECT_EQ (failed.error, "writing memory failed");
    EXPECT_EQ (failed.out.calls, 1); // the first chunk that failed ends the render
}

TEST (OfflineDriver, LengthAndRingOutEndWhereAsked)
{
    const auto events = snareHits (1.0);
    struct Case
    {
        int blockSize;
        juce::int64 totalFrames;
        double ringOutSeconds;
    };
    for (const auto& c : { Case { 37, 10007, 60.0 }, Case { 256, 48000, 60.0 }, Case { 1, 300, 60.0 },
                           Case { 100, 0, 0.01 }, Case { 64, 0, 0.0 } })
    {
        DriveOptions options;
        options.totalFrames = c.totalFrames;
        options.ringOutSeconds = c.ringOutSeconds;
        const auto d = drive (c.blockSize, events, options);
        ASSERT_EQ (d.error, juce::String()) << c.blockSize;
        EXPECT_EQ ((size_t) d.report.frames, d.out.left.size()) << c.blockSize;
        if (c.totalFrames > 0)
        {
            // Exactly as long, the last block short.
            EXPECT_EQ (d.report.frames, c.totalFrames) << c.blockSize;
            EXPECT_EQ (d.report.blocks, (int) ((c.totalFrames + c.blockSize - 1) / c.blockSize)) << c.blockSize;
        }
        else
        {
            // The events end on their last frame; the ring-out stops at its limit, within a block.
            const auto limit = d.report.eventsFrames + (juce::int64) std::ceil (c.ringOutSeconds * driverRate);
            EXPECT_GE (d.report.frames, d.report.eventsFrames + 1) << c.blockSize; // the last frame's hit played
            EXPECT_LE (d.report.frames, limit + c.blockSize) << c.blockSize;
            EXPECT_EQ (d.report.hits, (int) events.messages.size()) << c.blockSize;
        }
    }
}
