#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

/** Load and level counters of the audio callback, shown in the play screen's statistics line.

    Only the audio thread writes them (plain stores and atomic increments); the message thread
    only reads them. They are never reset while the application runs.

    The engine calls beginBlock() right after entering the block's floating-point mode,
    trackPeak() for every frame of the final mix before the limiter, and endBlock() after the
    mix and before the per-piece meters, so that the meters are not part of the measured load.
*/
class EngineStats
{
public:
    std::atomic<float> cpuLoad{0.0f};  // smoothed share of the block time spent in the callback, percent
    std::atomic<int> activeVoices{0};  // busy voices at the end of the last block
    std::atomic<int> overloadCount{0}; // blocks whose callback took longer than the block lasts
    std::atomic<int> peakCount{0};     // blocks whose mix exceeded 0.95 before the limiter

    static constexpr float peakThreshold = 0.95f;

    /** Audio thread: takes the block's start time from the steady clock. */
    void beginBlock() noexcept;

    /** Audio thread: one frame of the final mix, after the song and the metronome, before the limiter. */
    void trackPeak (float left, float right) noexcept
    {
        blockPeak = std::max (blockPeak, std::max (std::abs (left), std::abs (right)));
    }

    /** Audio thread: publishes the block, measuring the time since beginBlock(). */
    void endBlock (int numFrames, double sampleRate, int busyVoices) noexcept;

    /** Publishes a block that took elapsedSeconds to compute (the measured form calls this). */
    void endBlock (int numFrames, double sampleRate, int busyVoices, double elapsedSeconds) noexcept;

    /** The peak of the block so far (audio thread). */
    float getBlockPeak() const noexcept { return blockPeak; }

private:
    std::chrono::steady_clock::time_point blockStart{};
    float blockPeak = 0.0f;
    float smoothedLoad = 0.0f;
};
