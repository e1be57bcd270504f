#include "ui/practice/ChartLanes.h"

#include "theme/Palette.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace chartlanes
{
namespace pal = studio::palette;

namespace
{
const char* laneName (Lane lane) noexcept
{
    switch (lane)
    {
        case Lane::hihat: return "Hi-hat";
        case Lane::snare: return "Tarola";
        case Lane::tom1: return "Tom 1";
        case Lane::tom2: return "Tom 2";
        case Lane::tom3: return "Tom 3";
        case Lane::ride: return "Ride";
        case Lane::crash: return "Crash";
        case Lane::count: break;
    }
    return "";
}

PieceId lanePiece (Lane lane) noexcept
{
    switch (lane)
    {
        case Lane::hihat: return piece::hihat;
        case Lane::snare: return piece::snare;
        case Lane::tom1: return piece::tom1;
        case Lane::tom2: return piece::tom2;
        case Lane::tom3: return piece::tom3;
        case Lane::ride: return piece::ride;
        case Lane::crash: return piece::crash1;
        case Lane::count: break;
    }
    return piece::none;
}
} // namespace

std::optional<Lane> laneOf (PieceId p) noexcept
{
    switch (p)
    {
        case piece::hihat: return Lane::hihat;
        case piece::snare: return Lane::snare;
        case piece::tom1: return Lane::tom1;
        case piece::tom2: return Lane::tom2;
        case piece::tom3: return Lane::tom3;
        case piece::ride: return Lane::ride;
        case piece::crash1:
        case piece::crash2: return Lane::crash;
        default: return std::nullopt;
    }
}

Layout layout (juce::Rectangle<float> area)
{
    Layout l;
    auto a = area.reduced (8.0f, 6.0f);
    // Section names on the left need room; lanes no wider than a drummer's eye follows.
    a.removeFromLeft (std::min (96.0f, a.getWidth() * 0.16f));
    const float laneWidth = std::min (110.0f, a.getWidth() / (float) Lane::count);
    const float width = laneWidth * (float) Lane::count;
    a = a.withSizeKeepingCentre (width, a.getHeight());
    l.labels = a.removeFromBottom (20.0f);
    l.field = a;
    l.hitLineY = a.getY() + a.getHeight() * 0.86f;
    for (int i = 0; i < (int) Lane::count; ++i)
        l.lanes[(size_t) i] = { a.getX() + laneWidth * (float) i, a.getY(), laneWidth, a.getHeight() };
    return l;
}

juce::Colour noteColour (chart::NoteState state, PieceId p)
{
    switch (state)
    {
        case chart::NoteState::perfect: return juce::Colour (pal::onTime);
        case chart::NoteState::early: return juce::Colour (pal::early);
        case chart::NoteState::late: return juce::Colour (pal::late);
        case chart::NoteState::missed: return juce::Colour (pal::red).withAlpha (0.55f);
        case chart::NoteState::waiting: break;
    }
    return piece::isValid (p) ? juce::Colour (pal::pieceColours[p]) : juce::Colour (pal::textDim);
}

void paint (juce::Graphics& g, juce::Rectangle<float> area, const View& view)
{
    g.setColour (juce::Colour (pal::well));
    g.fillRect (area);
    const auto l = layout (area);
    if (l.field.isEmpty())
        return;

    const double ahead = std::max (0.1, view.aheadSeconds), behind = std::max (0.0, view.behindSeconds);
    const float above = l.hitLineY - l.field.getY(), below = l.field.getBottom() - l.hitLineY;
    const auto yOf = [&] (double seconds) {
        const double d = seconds - view.songSeconds; // > 0: still to come, above the line
        return d >= 0.0 ? l.hitLineY - (float) (d / ahead) * above : l.hitLineY + (float) (-d / std::max (behind, 1.0e-3)) * below;
    };
    const double from = view.songSeconds - behind, to = view.songSeconds + ahead;

    // Lanes, every other one a shade lighter so that a note's lane reads at a glance.
    for (int i = 0; i < (int) Lane::count; ++i)
    {
        const auto& r = l.lanes[(size_t) i];
        g.setColour (juce::Colour (i % 2 == 0 ? pal::listBackground : pal::headerBackground));
        g.fillRect (r);
    }
    g.setColour (juce::Colour (pal::rule));
    for (int i = 1; i < (int) Lane::count; ++i)
        g.fillRect (l.lanes[(size_t) i].getX(), l.field.getY(), 1.0f, l.field.getHeight());

    g.saveState();
    g.reduceClipRegion (area.toNearestInt());
    const auto* c = view.chart;
    if (c != nullptr)
    {
        // Bar lines, and the section that starts at each.
        const auto firstBar = std::lower_bound (c->bars.begin(), c->bars.end(), from);
        for (auto it = firstBar; it != c->bars.end() && *it <= to; ++it)
        {
            g.setColour (juce::Colour (pal::outline));
            g.fillRect (l.field.getX(), yOf (*it), l.field.getWidth(), 1.0f);
        }
        g.setFont (studio::themeFont (13.0f));
        const auto firstSection = std::lower_bound (c->sections.begin(), c->sections.end(), from - 60.0,
                                                    [] (const chart::ChartSection& s, double t) { return s.seconds < t; });
        for (auto it = firstSection; it != c->sections.end() && it->seconds <= to; ++it)
        {
            const float y = yOf (it->seconds);
            if (y < l.field.getY() - 20.0f || y > l.field.getBottom())
                continue;
            g.setColour (juce::Colour (pal::textDim));
            g.drawText (it->name, juce::Rectangle<float> (area.getX() + 6.0f, y - 16.0f, l.field.getX() - area.getX() - 10.0f, 16.0f),
                        juce::Justification::bottomRight, true);
        }

        const float laneW = l.lanes[0].getWidth();
        const float gemH = std::clamp (laneW * 0.22f, 8.0f, 16.0f);
        const auto first = std::lower_bound (c->notes.begin(), c->notes.end(), from,
                                             [] (const chart::ChartNote& n, double t) { return n.seconds < t; });
        // The kick first: its bar lies under the gems of the same moment.
        for (int pass = 0; pass < 2; ++pass)
            for (auto it = first; it != c->notes.end() && it->seconds <= to; ++it)
            {
                const bool kick = it->piece == piece::kick;
                if ((pass == 0) != kick)
                    continue;
                const auto index = (size_t) (it - c->notes.begin());
                const auto state = view.scorer != nullptr ? view.scorer->noteResults()[index].state : chart::NoteState::waiting;
                const auto colour = noteColour (state, it->piece);
                const float y = yOf (it->seconds);
                if (kick)
                {
                    g.setColour (state == chart::NoteState::waiting ? colour.withAlpha (0.8f) : colour);
                    g.fillRect (juce::Rectangle<float> (l.field.getX() + 2.0f, y - 2.5f, l.field.getWidth() - 4.0f, 5.0f));
                    continue;
                }
                const auto lane = laneOf (it->piece);
                if (! lane)
                    continue;
                auto gem = juce::Rectangle<float> (l.lanes[(size_t) *lane].getX(), y - gemH * 0.5f, laneW, gemH).reduced (6.0f, 0.0f);
                if (it->dynamic == chart::Dynamic::ghost)
                    gem = gem.reduced (gem.getWidth() * 0.2f, gemH * 0.2f);
                g.setColour (colour);
                const bool cymbal = pieceTable[it->piece].cymbal;
                if (cymbal)
                {
                    // Cymbals as a flat diamond, drums as a bar: tom and cymbal of one colour never look alike.
                    juce::Path p;
                    p.addQuadrilateral (gem.getX(), gem.getCentreY(), gem.getCentreX(), gem.getY() - 2.0f, gem.getRight(),
                                        gem.getCentreY(), gem.getCentreX(), gem.getBottom() + 2.0f);
                    g.fillPath (p);
                }
                else
                    g.fillRoundedRectangle (gem, 3.0f);
                if (it->dynamic == chart::Dynamic::accent)
                {
                    g.setColour (juce::Colour (pal::light));
                    g.drawRoundedRectangle (gem.expanded (2.0f), 3.0f, 1.5f);
                }
                if (state == chart::NoteState::missed)
                {
                    g.setColour (juce::Colour (pal::windowBackground));
                    g.drawLine (gem.getX() + 4.0f, gem.getCentreY(), gem.getRight() - 4.0f, gem.getCentreY(), 2.0f);
                }
            }

        // Strokes that played nothing: a cross where and when they were struck.
        if (view.scorer != nullptr)
        {
            const auto& strokes = view.scorer->strokes();
            const double comp = view.scorer->getOptions().compensationMs / 1000.0;
            for (int s : view.scorer->extraStrokes())
            {
                const auto& stroke = strokes[(size_t) s];
                const double t = stroke.seconds - comp;
                if (t < from || t > to)
                    continue;
                const float y = yOf (t);
                juce::Rectangle<float> cell;
                if (stroke.piece == piece::kick)
                    cell = { l.field.getCentreX() - 8.0f, y - 8.0f, 16.0f, 16.0f };
                else if (const auto lane = laneOf (stroke.piece))
                    cell = l.lanes[(size_t) *lane].withSizeKeepingCentre (16.0f, 16.0f).withCentre ({ l.lanes[(size_t) *lane].getCentreX(), y });
                else
                    continue;
                g.setColour (juce::Colour (pal::red));
                g.drawLine (cell.getX(), cell.getY(), cell.getRight(), cell.getBottom(), 2.0f);
                g.drawLine (cell.getX(), cell.getBottom(), cell.getRight(), cell.getY(), 2.0f);
            }
        }
    }
    g.restoreState();

    // The hit line, and the lane names under the field.
    g.setColour (juce::Colour (pal::light).withAlpha (0.85f));
    g.fillRect (l.field.getX(), l.hitLineY - 1.0f, l.field.getWidth(), 2.0f);
    g.setFont (studio::themeFont (13.0f));
    for (int i = 0; i < (int) Lane::count; ++i)
    {
        const auto lane = (Lane) i;
        g.setColour (juce::Colour (pal::pieceColours[lanePiece (lane)]));
        g.drawText (juce::String::fromUTF8 (laneName (lane)), juce::Rectangle<float> (l.lanes[(size_t) i].getX(), l.labels.getY(),
                                                                                    l.lanes[(size_t) i].getWidth(), l.labels.getHeight()),
                    juce::Justification::centred, true);
    }
}

ChartLanes::ChartLanes()
{
    setOpaque (true);
}

void ChartLanes::setView (const View& v)
{
    view = v;
    repaint();
}

void ChartLanes::paint (juce::Graphics& g)
{
    chartlanes::paint (g, getLocalBounds().toFloat(), view);
}
} // namespace chartlanes
