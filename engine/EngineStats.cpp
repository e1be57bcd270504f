#include "engine/EngineStats.h"

void EngineStats::beginBlock() noexcept
{
    blockStart = std::chrono::steady_clock::now();
    blockPeak = 0.0f;
}

void EngineStats::endBlock (int numFrames, double sampleRate, int busyVoices) noexcept
{
    const auto elapsed = std::chrono::steady_clock::now() - blockStart;
    endBlock (numFrames, sampleRate, busyVoices, std::chrono::duration<double> (elapsed).count());
}

void EngineStats::endBlock (int numFrames, double sampleRate, int busyVoices, double elapsedSeconds) noexcept
{
    // However many frames of the block exceed the threshold, the block counts once.
    if (blockPeak > peakThreshold)
        peakCount.fetch_add (1);

    blockPeak = 0.0f;
    activeVoices.store (busyVoices);

    if (numFrames > 0)
    {
        const double load = elapsedSeconds * sampleRate / numFrames * 100.0;
        smoothedLoad = (float)(0.1 * load + 0.9 * smoothedLoad);
        cpuLoad.store (smoothedLoad);

        if (load > 100.0)
            overloadCount.fetch_add (1);
    }
}
