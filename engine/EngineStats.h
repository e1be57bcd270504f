#pragma once

#include <atomic>
#include <chrono>

/** Load and level counters of the audio callback, shown in the play screen's statistics line.

    Only the audio thread writes them (plain stores and atomic increments); the message thread
    only reads them. They are never reset while the application runs.

    The engine takes the block's start time from the steady clock right after entering the
    block's floating-point mode, keeps the largest |left| or |right| of the final mix before the
    limiter, and calls endBlock() after the mix and before the per-piece meters, so that the
    meters are not part of the measured load.
*/
class EngineStats
{
public:
    std::atomic<float> cpuLoad { 0.0f };  // smoothed share of the block time spent in the callback, percent
    std::atomic<int> activeVoices { 0 };  // busy voices at the end of the last block
    std::atomic<int> overloadCount { 0 }; // blocks whose callback took longer than the block lasts
    std::atomic<int> peakCount { 0 };     // blocks whose mix exceeded 0.95 before the limiter

    static constexpr float peakThreshold = 0.95f;

    using Clock = std::chrono::steady_clock;

    /** Audio thread: publishes one block of numFrames whose mix peaked at blockPeak, measuring
        the time since blockStart. */
    void endBlock (int numFrames, double sampleRate, int busyVoices, float blockPeak,
                   Clock::time_point blockStart) noexcept;

    /** Publishes a block that took elapsedSeconds to compute (the measured form calls this). */
    void endBlock (int numFrames, double sampleRate, int busyVoices, float blockPeak, double elapsedSeconds) noexcept;

    /** Publishes a block without timing it: the voices and the peak count only, the load
        counters keep their values. */
    void publishLevels (int busyVoices, float blockPeak) noexcept;

private:
    float smoothedLoad = 0.0f;
};
