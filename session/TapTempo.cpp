/*
 * Keeps a short queue of the gaps between taps and turns their mean into a tempo.
 */
#include "session/TapTempo.h"

std::optional<double> TapTempo::tap (double nowMs)
{
    std::optional<double> tempo;

    if (lastTapMs > 0.0 && nowMs - lastTapMs >= minIntervalMs && nowMs - lastTapMs <= maxIntervalMs)
    {
        intervals.push_back (nowMs - lastTapMs);

        if (intervals.size() > maxIntervals)
            intervals.pop_front();

        double sum = 0.0;
        for (auto interval : intervals)
            sum += interval;

        // Gaps of 500 and 700 ms give 2 * 60000 / 1200 = 100.
        tempo = (double) intervals.size() * 60000.0 / sum;
    }
    else
    {
        intervals.clear();
    }

    lastTapMs = nowMs;
    return tempo;
}
