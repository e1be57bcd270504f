#pragma once

#include <deque>
#include <optional>

/** "Tap Tempo": tap times in, a tempo out.

    The first tap of a series only starts timing; from the second tap on, the tempo is the
    mean of the last six intervals. An interval shorter than 200 ms (a bounce) or longer than
    2 s (a pause) is not a beat: it clears the intervals, so the next tap starts a new series.
    Message thread only. */
class TapTempo
{
public:
    static constexpr double minIntervalMs = 200.0;
    static constexpr double maxIntervalMs = 2000.0;
    static constexpr std::size_t maxIntervals = 6;

    /** A tap at nowMs (milliseconds of a monotonic counter, above 0). Returns the tempo in
        beats per minute when this tap sets one, nothing when it only starts a series. */
    std::optional<double> tap (double nowMs);

    /** How many intervals count now. */
    std::size_t intervalCount() const noexcept { return intervals.size(); }

private:
    double lastTapMs = 0.0; // 0 = no tap yet
    std::deque<double> intervals;
};
