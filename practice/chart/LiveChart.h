#pragma once

#include "engine/SongClock.h"
#include "practice/chart/ChartScoring.h"

#include <memory>
#include <optional>

/** The chart of the song that plays, scored stroke by stroke while the drummer plays along:
    the engine's hits placed in song time by its songClock events.

    A run ("Empezar") scores in passes. A pass starts where the song starts playing and holds
    the chart's notes from there on; a jump of the song (a loop's jump back to A, a seek)
    starts a new pass from where it lands, so each time round a loop is scored afresh on the
    loop's own notes. A pause or a speed change continues the pass. Strokes while the song is
    stopped play no note and are no extra. Message thread only. */
namespace chart
{
class LiveChart
{
public:
    /** The song's chart, none for a song without one. Ends a running pass. */
    void setChart (std::shared_ptr<const DrumChart> chart);
    bool hasChart() const noexcept { return full != nullptr; }
    const DrumChart* getFullChart() const noexcept { return full.get(); }

    /** Window, "perfecto" and compensation for the passes started from now on. */
    void setOptions (const ChartScoringOptions& o) noexcept { options = o; }
    const ChartScoringOptions& getOptions() const noexcept { return options; }

    void setSampleRate (double rate) noexcept { clock.setSampleRate (rate); }
    /** The engine's clock started again (a device restart): the song's run is unknown until
        its next songClock event. */
    void resetClock() noexcept { clock.reset(); }

    /** songClock and hit events, in the order the engine sent them; others are ignored. */
    void handle (const EngineEvent& e);

    /** "Empezar": the run scores from the song's next start, or from engineFrameNow when it
        plays. */
    void start (std::int64_t engineFrameNow);
    /** "Terminar": the notes the song played past and no stroke played are missed; those it
        never reached are left out, so the figures are those of what was played along. */
    void stop();
    bool isRunning() const noexcept { return running; }

    /** Marks the notes the song has left behind as missed (the page's refresh). */
    void advanceToFrame (std::int64_t engineFrame);

    /** Song time of an engine frame; the song's position when it does not play. */
    double songSecondsAt (std::int64_t engineFrame) const noexcept;
    const SongClock& getClock() const noexcept { return clock; }

    /** The chart the lanes show (the pass's while one is scored or was last, else the song's)
        and the scorer of the current or last pass (null when there is none). */
    const DrumChart* viewChart() const noexcept { return scorer != nullptr ? &passChart : full.get(); }
    const ChartScorer* getScorer() const noexcept { return scorer.get(); }

    /** Passes of the current or last run: 1 for a song played through, one more for each
        time round a loop. */
    int passCount() const noexcept { return passes; }

    /** The song second the current pass started at. */
    double passStartSeconds() const noexcept { return passStart; }

    /** The pieces the chart asks for, in piece order, and its sections that have notes in the pass. */
    std::vector<PieceId> passPieces() const;
    std::vector<int> passSections() const;

private:
    void beginPass (double songSeconds);
    void endPass (double reachedSeconds);

    std::shared_ptr<const DrumChart> full;
    ChartScoringOptions options;
    SongClock clock;
    bool running = false;
    bool passEnded = false;
    int passes = 0;
    double passStart = 0.0;
    double reached = 0.0; // the furthest song second the pass has played to
    DrumChart passChart;
    std::unique_ptr<ChartScorer> scorer;
};
} // namespace chart
