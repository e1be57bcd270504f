/*
 * Steers a tempo ramp bar by bar: restart() brings the settings into range, then each barEnded()
 * counts a bar and moves the tempo a step towards the target once everyBars have passed.
 */
#include "practice/Exercises.h"

#include <algorithm>

namespace practice
{
void TempoRamp::restart (const Settings& s) noexcept
{
    settings = s;
    settings.startBpm = std::clamp (settings.startBpm, 30, 300);
    settings.targetBpm = std::clamp (settings.targetBpm, 30, 300);
    settings.stepBpm = std::max (settings.stepBpm, 1);
    settings.everyBars = std::max (settings.everyBars, 1);
    bpm = settings.startBpm;
    bars = 0;
}

int TempoRamp::barEnded (double spreadMs, int hits) noexcept
{
    if (++bars < settings.everyBars)
        return bpm;
    // Reset before the precision test, so a refused raise waits another full everyBars.
    bars = 0;

    // Bars without a hit say nothing about precision: no raise on them.
    if (settings.onlyIfPrecise && (hits < 2 || ! (spreadMs <= settings.maxSpreadMs)))
        return bpm;

    // From 138 with step 5 and target 140 the tempo stops at 140.
    if (bpm < settings.targetBpm)
        bpm = std::min (bpm + settings.stepBpm, settings.targetBpm);
    else if (bpm > settings.targetBpm) // a ramp downwards
        bpm = std::max (bpm - settings.stepBpm, settings.targetBpm);
    return bpm;
}
} // namespace practice
