#include "practice/chart/LiveChart.h"

#include <algorithm>
#include <cmath>

namespace chart
{
namespace
{
// A songClock that lands further than this from where the song would have been is a jump.
constexpr double jumpToleranceSeconds = 0.02;

// The notes of chart from the second from on (a window early, so that a note on the pass's
// first frame can still be played early), up to `to`.
DrumChart notesBetween (const DrumChart& chart, double from, double to)
{
    DrumChart out;
    out.sections = chart.sections;
    out.bars = chart.bars;
    for (const auto& n : chart.notes)
        if (n.seconds >= from && n.seconds <= to)
            out.notes.push_back (n);
    out.lastSeconds = out.notes.empty() ? 0.0 : out.notes.back().seconds;
    return out;
}
} // namespace

void LiveChart::setChart (std::shared_ptr<const DrumChart> chart)
{
    scorer.reset();
    passChart = {};
    passes = 0;
    passEnded = false;
    full = std::move (chart);
}

void LiveChart::start (std::int64_t engineFrameNow)
{
    running = true;
    passes = 0;
    passEnded = false;
    scorer.reset();
    passChart = {};
    if (clock.isPlaying())
        beginPass (clock.songTimeOf (engineFrameNow));
}

void LiveChart::stop()
{
    if (running && scorer != nullptr && ! passEnded)
        endPass (reached);
    running = false;
}

void LiveChart::beginPass (double songSeconds)
{
    if (full == nullptr)
        return;
    ++passes;
    passEnded = false;
    passStart = songSeconds;
    reached = songSeconds;
    scorer.reset(); // it refers to passChart
    passChart = notesBetween (*full, songSeconds - options.windowMs / 1000.0, 1.0e12);
    scorer = std::make_unique<ChartScorer> (passChart, options);
}

void LiveChart::endPass (double reachedSeconds)
{
    // The notes the song never reached are no part of the pass: scored again on the notes it
    // played past, the figures are what a take of just that stretch would give.
    const double window = scorer->getOptions().windowMs / 1000.0;
    if (reachedSeconds < passChart.lastSeconds + window)
    {
        auto strokes = scorer->strokes();
        const auto o = scorer->getOptions();
        scorer.reset();
        passChart = notesBetween (passChart, -1.0e12, reachedSeconds);
        scorer = std::make_unique<ChartScorer> (passChart, o);
        for (const auto& s : strokes)
            scorer->addStroke (s);
    }
    scorer->finish();
    passEnded = true;
}

void LiveChart::handle (const EngineEvent& e)
{
    if (e.kind == EngineEvent::Kind::songClock)
    {
        const bool wasPlaying = clock.isPlaying();
        const double expected = clock.songTimeOf (e.frame);
        clock.take (e);
        if (! running || full == nullptr)
            return;
        if (scorer != nullptr && ! passEnded && wasPlaying)
            reached = std::max (reached, expected);
        // A stopped clock stays where the song stopped: starting again elsewhere is a jump too.
        const bool jumped = std::abs (e.songSeconds - expected) > jumpToleranceSeconds;
        if (e.speed > 0.0)
        {
            if (scorer == nullptr || jumped || passEnded)
            {
                if (scorer != nullptr && ! passEnded)
                    endPass (reached);
                beginPass (e.songSeconds);
            }
        }
        else if (scorer != nullptr && ! passEnded)
        {
            scorer->advanceTo (reached);
        }
        return;
    }

    if (e.kind != EngineEvent::Kind::hit)
        return;
    if (! running || scorer == nullptr || passEnded || ! clock.isPlaying())
        return;
    const double seconds = clock.songTimeOf (e.frame);
    reached = std::max (reached, seconds);
    scorer->addStroke ({ seconds, (PieceId) e.piece, e.velocity });
}

void LiveChart::advanceToFrame (std::int64_t engineFrame)
{
    if (! running || scorer == nullptr || passEnded || ! clock.isPlaying())
        return;
    reached = std::max (reached, clock.songTimeOf (engineFrame));
    scorer->advanceTo (reached);
}

double LiveChart::songSecondsAt (std::int64_t engineFrame) const noexcept
{
    // Stopped, the clock's speed is 0: every frame is where the song stopped.
    return clock.isKnown() ? clock.songTimeOf (engineFrame) : 0.0;
}

std::vector<PieceId> LiveChart::passPieces() const
{
    std::array<bool, piece::count> seen {};
    const auto* c = viewChart();
    if (c != nullptr)
        for (const auto& n : c->notes)
            if (piece::isValid (n.piece))
                seen[(size_t) n.piece] = true;
    std::vector<PieceId> out;
    for (int p = 0; p < piece::count; ++p)
        if (seen[(size_t) p])
            out.push_back ((PieceId) p);
    return out;
}

std::vector<int> LiveChart::passSections() const
{
    std::vector<int> out;
    if (const auto* c = viewChart())
        for (const auto& n : c->notes)
            if (out.empty() || out.back() != n.section)
                out.push_back (n.section);
    std::sort (out.begin(), out.end());
    out.erase (std::unique (out.begin(), out.end()), out.end());
    return out;
}
} // namespace chart
