#pragma once

#include "engine/EngineEvents.h"
#include "practice/TimingFigures.h"
#include "practice/TimingGrid.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace practice
{
/** One take: the engine's beats build the grid, its hits are placed on it and kept while
    the take runs. Message thread (or any one thread). */
class TimingTake
{
public:
    explicit TimingTake (double sampleRate = 48000.0);

    TimingGrid& getGrid() noexcept { return grid; }
    const TimingGrid& getGrid() const noexcept { return grid; }

    /** Forgets the hits of the last take, the recent ones included, and starts keeping new
        ones. The grid stays. */
    void start();
    void stop() noexcept { running = false; }
    bool isRunning() const noexcept { return running; }

    /** Beats build the grid; hits are placed on it (and kept while the take runs); other
        kinds are ignored. */
    void handle (const EngineEvent& e);

    void addBeat (const GridBeat& beat);

    /** Off: a running take places its hits (and times them) without keeping them, for a
        reader that sums them as they come (an hour of hits is megabytes). */
    void setKeepHits (bool keep) noexcept { keepHits = keep; }

    /** The hit on its grid point, kept when the take runs; nothing when the grid is unknown. */
    std::optional<TimingHit> addHit (std::int64_t frame, int piece, int velocity);

    /** Called on each bar line crossed while the take runs, with the number of the bar that
        ended (0 = the first bar of the take). */
    std::function<void (std::int64_t bar)> onBarEnded;

    const std::vector<TimingHit>& getHits() const noexcept { return hits; }

    /** The last hits placed, at most n, oldest first, kept whether the take runs or not (the
        drummer warming up sees them too); start() empties them. None are kept unless asked. */
    void keepRecentHits (int n) noexcept { recentHitsKept = std::max (0, n); }
    const std::vector<TimingHit>& getRecentHits() const noexcept { return recent; }
    int getPositionsPerBar() const noexcept;

    TimingFigures figures (const std::function<bool (const TimingHit&)>& filter = {}) const;
    TimingFigures pieceFigures (int piece) const;

    /** The figures of the bars from firstBar on. */
    TimingFigures figuresFromBar (std::int64_t firstBar) const;

    /** Pieces hit in this take, in PieceId order. */
    std::vector<int> piecesHit() const;

    double durationSeconds() const noexcept { return lastSeconds; }
    double firstBpm() const noexcept { return bpmFirst; }
    double lastBpm() const noexcept { return bpmLast; }
    std::int64_t currentBar() const noexcept { return bar; }

private:
    double secondsOf (std::int64_t frame) noexcept;

    TimingGrid grid;
    std::vector<TimingHit> hits;
    std::vector<TimingHit> recent;
    int recentHitsKept = 0;
    bool running = false;
    bool keepHits = true;
    bool clockStarted = false;
    std::int64_t startFrame = 0;
    std::int64_t bar = 0; // of the last beat, counted from the take's first beat
    bool barStarted = false;
    double lastSeconds = 0.0;
    double bpmFirst = 0.0, bpmLast = 0.0;
};
} // namespace practice
