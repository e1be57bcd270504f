#include "practice/TimingTake.h"

#include "core/PieceModel.h"

#include <algorithm>

namespace practice
{
TimingTake::TimingTake (double sampleRate) : grid (sampleRate) {}

void TimingTake::start()
{
    hits.clear();
    recent.clear();
    running = true;
    clockStarted = false;
    barStarted = false;
    bar = 0;
    lastSeconds = 0.0;
    bpmFirst = bpmLast = grid.hasBeat() ? grid.lastBeat().bpm : 0.0;
}

double TimingTake::secondsOf (std::int64_t frame) noexcept
{
    if (! clockStarted)
    {
        clockStarted = true;
        startFrame = frame;
    }
    const double s = (double) (frame - startFrame) / grid.getSampleRate();
    lastSeconds = std::max (lastSeconds, s);
    return s;
}

void TimingTake::handle (const EngineEvent& e)
{
    if (e.kind == EngineEvent::Kind::beat)
        addBeat ({ e.frame, e.beat, e.beatsPerBar, (double) e.bpm, e.audible });
    else if (e.kind == EngineEvent::Kind::hit)
        addHit (e.frame, e.piece, e.velocity);
}

void TimingTake::addBeat (const GridBeat& beat)
{
    if (! grid.addBeat (beat) || ! running)
        return;

    secondsOf (beat.frame);
    if (bpmFirst <= 0.0)
        bpmFirst = beat.bpm;
    bpmLast = beat.bpm;

    if (grid.lastBeat().beat == 0)
    {
        if (barStarted)
        {
            const auto ended = bar++;
            if (onBarEnded)
                onBarEnded (ended);
        }
        barStarted = true;
    }
}

std::optional<TimingHit> TimingTake::addHit (std::int64_t frame, int piece, int velocity)
{
    const auto p = grid.place (frame);
    if (! p)
        return std::nullopt;

    TimingHit h;
    h.offsetMs = p->offsetMs;
    h.piece = piece;
    h.velocity = velocity;
    h.position = p->position;
    h.bar = std::max<std::int64_t> (0, bar + (barStarted ? p->barStep : 0));
    h.heard = p->heard;

    if (running)
    {
        h.seconds = secondsOf (frame);
        if (keepHits)
            hits.push_back (h);
    }
    if (recentHitsKept > 0)
    {
        if ((int) recent.size() >= recentHitsKept)
            recent.erase (recent.begin());
        recent.push_back (h);
    }
    return h;
}

int TimingTake::getPositionsPerBar() const noexcept
{
    return std::max (1, grid.lastBeat().beatsPerBar) * pointsPerBeat (grid.getSubdivision());
}

TimingFigures TimingTake::figures (const std::function<bool (const TimingHit&)>& filter) const
{
    return computeFigures (hits, getPositionsPerBar(), filter);
}

TimingFigures TimingTake::pieceFigures (int piece) const
{
    return figures ([piece] (const TimingHit& h) { return h.piece == piece; });
}

TimingFigures TimingTake::figuresFromBar (std::int64_t firstBar) const
{
    // Hits are in time order: only the tail needs looking at.
    auto it = std::partition_point (hits.begin(), hits.end(), [firstBar] (const TimingHit& h) { return h.bar < firstBar; });
    std::vector<TimingHit> tail (it, hits.end());
    return computeFigures (tail, getPositionsPerBar());
}

std::vector<int> TimingTake::piecesHit() const
{
    bool seen[piece::count] = {};
    for (const auto& h : hits)
        if (piece::isValid (h.piece))
            seen[h.piece] = true;
    std::vector<int> out;
    for (int i = 0; i < piece::count; ++i)
        if (seen[i])
            out.push_back (i);
    return out;
}
} // namespace practice
