#include "practice/chart/ChartScoring.h"

#include <algorithm>
#include <cmath>

namespace chart
{
ChartScorer::ChartScorer (const DrumChart& c, ChartScoringOptions o) : chart (c), options (o)
{
    options.windowMs = std::max (1.0, options.windowMs);
    options.perfectMs = juce::jlimit (0.0, options.windowMs, options.perfectMs);
    reset();
}

void ChartScorer::reset()
{
    results.assign (chart.notes.size(), {});
    extras.clear();
    taken.clear();
    firstOpen = 0;
}

int ChartScorer::addStroke (const Stroke& stroke)
{
    const int index = (int) taken.size();
    taken.push_back (stroke);
    if (stroke.piece == piece::pedal || ! piece::isValid (stroke.piece))
        return -1;

    const double at = stroke.seconds - options.compensationMs / 1000.0;
    const double window = options.windowMs / 1000.0;
    advanceTo (at);

    // The notes within the window: from the first whose time is at - window.
    const auto& notes = chart.notes;
    auto it = std::lower_bound (notes.begin() + (std::ptrdiff_t) firstOpen, notes.end(), at - window,
                                [] (const ChartNote& n, double t) { return n.seconds < t; });
    int best = -1;
    double bestDistance = window;
    for (; it != notes.end() && it->seconds <= at + window; ++it)
    {
        const auto i = (size_t) (it - notes.begin());
        if (results[i].state != NoteState::waiting || ! it->accepted (stroke.piece))
            continue;
        const double distance = std::abs (at - it->seconds);
        if (distance <= bestDistance)
        {
            // The earlier of two equally near notes, so that a later one stays for the next stroke.
            if (best < 0 || distance < bestDistance)
                best = (int) i;
            bestDistance = distance;
        }
    }
    if (best < 0)
    {
        extras.push_back (index);
        return -1;
    }
    auto& r = results[(size_t) best];
    r.stroke = index;
    r.offsetMs = (at - notes[(size_t) best].seconds) * 1000.0;
    r.state = std::abs (r.offsetMs) <= options.perfectMs ? NoteState::perfect
                                                         : (r.offsetMs < 0.0 ? NoteState::early : NoteState::late);
    return best;
}

void ChartScorer::advanceTo (double seconds)
{
    const double window = options.windowMs / 1000.0;
    while (firstOpen < chart.notes.size() && chart.notes[firstOpen].seconds + window < seconds)
    {
        if (results[firstOpen].state == NoteState::waiting)
            results[firstOpen].state = NoteState::missed;
        ++firstOpen;
    }
}

void ChartScorer::finish()
{
    for (auto& r : results)
        if (r.state == NoteState::waiting)
            r.state = NoteState::missed;
    firstOpen = chart.notes.size();
}

template <typename NotePass, typename StrokePass>
ChartFigures ChartScorer::figuresOf (NotePass notePass, StrokePass strokePass) const
{
    ChartFigures f;
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < chart.notes.size(); ++i)
    {
        if (! notePass (chart.notes[i]))
            continue;
        ++f.notes;
        const auto& r = results[i];
        if (r.state == NoteState::missed)
            ++f.missed;
        else if (r.state != NoteState::waiting)
        {
            ++f.hit;
            f.perfect += r.state == NoteState::perfect ? 1 : 0;
            sum += r.offsetMs;
            squares += r.offsetMs * r.offsetMs;
        }
    }
    for (int s : extras)
        if (strokePass (taken[(size_t) s]))
            ++f.extra;
    if (f.hit > 0)
    {
        f.meanMs = sum / f.hit;
        f.spreadMs = std::sqrt (std::max (0.0, squares / f.hit - f.meanMs * f.meanMs));
    }
    return f;
}

ChartFigures ChartScorer::figures() const
{
    return figuresOf ([] (const ChartNote&) { return true; }, [] (const Stroke&) { return true; });
}

ChartFigures ChartScorer::pieceFigures (PieceId p) const
{
    return figuresOf ([p] (const ChartNote& n) { return n.piece == p; }, [p] (const Stroke& s) { return s.piece == p; });
}

ChartFigures ChartScorer::sectionFigures (int section) const
{
    const auto& sections = chart.sections;
    const double from = section >= 0 && section < (int) sections.size() ? sections[(size_t) section].seconds : -1.0e9;
    const double to = section + 1 < (int) sections.size() ? sections[(size_t) section + 1].seconds : 1.0e9;
    const double comp = options.compensationMs / 1000.0;
    return figuresOf ([section] (const ChartNote& n) { return n.section == section; },
                      [from, to, comp] (const Stroke& s) { return s.seconds - comp >= from && s.seconds - comp < to; });
}

ChartScorer scoreStrokes (const DrumChart& chart, const std::vector<Stroke>& strokes, const ChartScoringOptions& options)
{
    auto sorted = strokes;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const Stroke& a, const Stroke& b) { return a.seconds < b.seconds; });
    ChartScorer scorer (chart, options);
    for (const auto& s : sorted)
        scorer.addStroke (s);
    scorer.finish();
    return scorer;
}
} // namespace chart
