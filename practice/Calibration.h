#pragma once

#include <optional>
#include <vector>

namespace practice
{
/** "Calibrar": the metronome plays 16 clicks, the drummer plays the snare along, and the
    median of the offsets (to the nearest beat, before any compensation) becomes the
    compensation: the median, so that a missed or doubled hit does not move it. */
class Calibration
{
public:
    static constexpr int clicks = 16;
    /** Fewer hits than this say too little. */
    static constexpr int fewestHits = 8;

    void start();
    bool isRunning() const noexcept { return running; }

    /** A metronome beat. The beat after the last click ends the calibration, so a late hit
        on the last click still counts. Returns true when that ended it. */
    bool beat();

    /** A hit while calibrating, its offset to the nearest beat without compensation. */
    void hit (double rawOffsetMs);

    int clicksPlayed() const noexcept { return beats; }
    int hitsHeard() const noexcept { return (int) offsets.size(); }

    /** After the end: the median offset, or nothing when too few hits came. */
    std::optional<double> result() const;

    void cancel() noexcept { running = false; }

private:
    std::vector<double> offsets;
    int beats = 0;
    bool running = false;
};

/** The median of the values; 0 for none. */
double median (std::vector<double> values);
} // namespace practice
