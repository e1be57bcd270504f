#include "engine/EngineStats.h"

void EngineStats::endBlock (int numFrames, double sampleRate, int busyVoices, float blockPeak,
                            Clock::time_point blockStart) noexcept
{
    const std::chrono::duration<double> elapsed = Clock::now() - blockStart;
    endBlock (numFrames, sampleRate, busyVoices, blockPeak, elapsed.count());
}

void EngineStats::endBlock (int numFrames, double sampleRate, int busyVoices, float blockPeak,
                            double elapsedSeconds) noexcept
{
    publishLevels (busyVoices, blockPeak);

    if (numFrames > 0)
    {
        const double load = elapsedSeconds * sampleRate / numFrames * 100.0;
        smoothedLoad = (float) (0.1 * load + 0.9 * smoothedLoad);
        cpuLoad.store (smoothedLoad, std::memory_order_relaxed);

        if (load > 100.0)
            overloadCount.fetch_add (1);
    }
}

void EngineStats::publishLevels (int busyVoices, float blockPeak) noexcept
{
    // However many frames of the block exceed the threshold, the block counts once.
    if (blockPeak > peakThreshold)
        peakCount.fetch_add (1);

    // Plain stores: the readers take each value on its own, so a fully ordered store (a
    // locked exchange, every block) would only cost the audio thread.
    activeVoices.store (busyVoices, std::memory_order_relaxed);
}
