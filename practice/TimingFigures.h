#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace practice
{
/** One hit of a take, placed on the grid. */
struct TimingHit
{
    double seconds = 0.0;  // since the take started
    double offsetMs = 0.0; // negative = early
    int piece = -1;        // PieceId
    int velocity = 0;      // 1..127
    int position = 0;      // grid point in the bar
    std::int64_t bar = 0;  // bars since the take started, of the nearest grid point
    bool heard = true;     // the click sounded in its beat
};

/** What a set of hits says about the drummer's time. */
struct TimingFigures
{
    int hits = 0;
    double meanMs = 0.0;          // negative = "adelantado", positive = "atrasado"
    double spreadMs = 0.0;        // standard deviation of the offsets
    double within10 = 0.0;        // percent of hits within +-10 ms
    double within25 = 0.0;        // percent within +-25 ms
    double driftMsPerMin = 0.0;   // slope of the offset over the take
    double velocitySpread = 0.0;  // standard deviation of the velocities
    std::vector<double> meanByPosition; // per grid point of the bar; 0 where none
    std::vector<int> hitsByPosition;
};

/** The figures of hits given one at a time, in time order, without keeping them. */
class FiguresSum
{
public:
    /** positionsPerBar sizes the per-position means. */
    explicit FiguresSum (int positionsPerBar);

    void add (const TimingHit& h) noexcept;
    TimingFigures result() const;

private:
    TimingFigures f;
    // Sums around the first hit's values keep the variances exact over long takes.
    double t0 = 0.0, o0 = 0.0, v0 = 0.0;
    double sumT = 0.0, sumO = 0.0, sumTT = 0.0, sumOO = 0.0, sumTO = 0.0, sumV = 0.0, sumVV = 0.0;
    int in10 = 0, in25 = 0;
};

/** The figures of the hits that pass the filter (all when it is empty); positionsPerBar
    sizes the per-position means. One pass over the hits, through FiguresSum. */
TimingFigures computeFigures (const std::vector<TimingHit>& hits, int positionsPerBar,
                              const std::function<bool (const TimingHit&)>& filter = {});

/** A histogram of offsets: bins of binMs from -rangeMs to +rangeMs, the outer bins
    holding everything beyond. */
std::vector<int> offsetHistogram (const std::vector<TimingHit>& hits, double rangeMs, double binMs);

/** "adelantado" for a negative mean, "atrasado" for a positive one, "a tiempo" within 0.5 ms. */
const char* leaningWord (double meanMs) noexcept;
} // namespace practice
