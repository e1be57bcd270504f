#pragma once

#include "practice/chart/DrumChart.h"

#include <array>
#include <vector>

/** Scores strokes against a chart's notes: each stroke plays the nearest unplayed note of its
    piece within the window, or it is extra; a note no stroke played in time is missed. */
namespace chart
{
struct Stroke
{
    double seconds = 0.0; // song time, as the chart's notes
    PieceId piece = piece::none;
    int velocity = 0;
};

struct ChartScoringOptions
{
    double windowMs = 70.0;      // a stroke this close to a note plays it
    double perfectMs = 25.0;     // "perfecto"
    double compensationMs = 0.0; // the drummer's latency, taken off every stroke
};

enum class NoteState : std::uint8_t
{
    waiting, // its window is still open
    perfect,
    early,
    late,
    missed
};

struct NoteResult
{
    NoteState state = NoteState::waiting;
    double offsetMs = 0.0; // played: stroke minus note, negative = early
    int stroke = -1;       // index of the stroke that played it
};

struct ChartFigures
{
    int notes = 0, hit = 0, perfect = 0, missed = 0, extra = 0;
    double meanMs = 0.0, spreadMs = 0.0; // of the played notes' offsets
};

/** Scores as the strokes come, in time order: live on the page, and offline on a take. */
class ChartScorer
{
public:
    ChartScorer (const DrumChart& chart, ChartScoringOptions options);

    /** The note the stroke played (its index), or -1 when it is extra. Strokes of the hi-hat
        pedal play no note and are no extra: charts have no foot-on-hi-hat lane. */
    int addStroke (const Stroke& stroke);

    /** Every note whose window closed before this song time is missed. */
    void advanceTo (double seconds);

    /** The end of the take: every note not played is missed. */
    void finish();

    /** Starts again from the first note (a new take, or a loop's jump back). */
    void reset();

    const std::vector<NoteResult>& noteResults() const noexcept { return results; }
    /** Indices of the strokes that played nothing. */
    const std::vector<int>& extraStrokes() const noexcept { return extras; }
    const std::vector<Stroke>& strokes() const noexcept { return taken; }

    /** Figures over the notes that pass the filter (every note when it is none) and the extra
        strokes on the pieces it passes. */
    ChartFigures figures() const;
    ChartFigures pieceFigures (PieceId p) const;
    ChartFigures sectionFigures (int section) const;

    const DrumChart& getChart() const noexcept { return chart; }
    const ChartScoringOptions& getOptions() const noexcept { return options; }

private:
    template <typename NotePass, typename StrokePass>
    ChartFigures figuresOf (NotePass notePass, StrokePass strokePass) const;

    const DrumChart& chart;
    ChartScoringOptions options;
    std::vector<NoteResult> results;
    std::vector<int> extras;
    std::vector<Stroke> taken;
    size_t firstOpen = 0; // notes before this one are all decided
};

/** Scores a whole take at once. */
ChartScorer scoreStrokes (const DrumChart& chart, const std::vector<Stroke>& strokes, const ChartScoringOptions& options);
} // namespace chart
