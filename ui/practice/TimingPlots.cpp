#include "ui/practice/TimingPlots.h"

#include "core/PieceModel.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace practiceplots
{
namespace pal = studio::palette;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

juce::Colour offsetColour (double offsetMs)
{
    if (std::abs (offsetMs) <= 10.0)
        return juce::Colour (pal::onTime);
    return juce::Colour (offsetMs < 0.0 ? pal::early : pal::late);
}

juce::Colour pieceColour (int piece)
{
    return piece::isValid (piece) ? juce::Colour (pal::pieceColours[piece]) : juce::Colour (pal::textDim);
}

void fillWell (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour colour, float radius)
{
    if (a.isEmpty())
        return;
    const float r = std::min ({ radius, a.getWidth() * 0.5f, a.getHeight() * 0.5f });
    const float d = 2.0f * r;
    // The page is not filled under a well: its corners get the page's colour here.
    g.setColour (juce::Colour (pal::windowBackground));
    g.fillRect (a.withSize (r, r));
    g.fillRect (a.withSize (r, r).withX (a.getRight() - r));
    g.fillRect (a.withSize (r, r).withY (a.getBottom() - r));
    g.fillRect (a.withSize (r, r).withPosition (a.getRight() - r, a.getBottom() - r));
    g.setColour (colour);
    // Whole pixels take the framework's fast path; a fractional rectangle is antialiased.
    g.fillRect (a.reduced (r, 0.0f).toNearestInt());
    g.fillRect (a.reduced (0.0f, r).toNearestInt());
    g.fillEllipse (a.getX(), a.getY(), d, d);
    g.fillEllipse (a.getRight() - d, a.getY(), d, d);
    g.fillEllipse (a.getX(), a.getBottom() - d, d, d);
    g.fillEllipse (a.getRight() - d, a.getBottom() - d, d, d);
}

void fillAround (juce::Graphics& g, juce::Rectangle<int> page, std::initializer_list<juce::Rectangle<int>> wells)
{
    juce::RectangleList<int> rest (page);
    for (const auto& w : wells)
        rest.subtract (w);
    g.setColour (juce::Colour (pal::windowBackground));
    g.fillRectList (rest);
}

juce::String signedMs (double ms, int decimals)
{
    if (std::abs (ms) < 0.5 * std::pow (10.0, -decimals))
        ms = 0.0;
    return (ms > 0.0 ? "+" : "") + juce::String (ms, decimals) + " ms";
}

namespace
{
float xForOffset (juce::Rectangle<float> a, double ms)
{
    const double clamped = std::clamp (ms, -rangeMs, rangeMs);
    return a.getX() + (float) ((clamped + rangeMs) / (2.0 * rangeMs)) * a.getWidth();
}

void background (juce::Graphics& g, juce::Rectangle<float> a)
{
    fillWell (g, a, juce::Colour (pal::well));
}

/** The +-10 ms band and the centre line of an early/late axis, with its scale under it. */
void offsetAxis (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> scale)
{
    const float x10 = xForOffset (plot, -10.0), x10r = xForOffset (plot, 10.0);
    g.setColour (juce::Colour (pal::onTime).withAlpha (0.10f));
    g.fillRect (juce::Rectangle<float> (x10, plot.getY(), x10r - x10, plot.getHeight()).toNearestInt());
    g.setColour (juce::Colour (pal::outline));
    for (double ms : { -25.0, 25.0 })
        g.drawVerticalLine ((int) xForOffset (plot, ms), plot.getY(), plot.getBottom());
    g.setColour (juce::Colour (pal::textDim).withAlpha (0.7f));
    g.fillRect (juce::Rectangle<float> (xForOffset (plot, 0.0) - 1.0f, plot.getY(), 2.0f, plot.getHeight()));

    if (scale.getHeight() < 8.0f)
        return;
    g.setFont (studio::themeFont (13.0f));
    g.setColour (juce::Colour (pal::textDim));
    for (double ms : { -50.0, -25.0, -10.0, 0.0, 10.0, 25.0, 50.0 })
    {
        const float x = xForOffset (plot, ms);
        const auto text = ms == 0.0 ? juce::String ("0") : (ms > 0.0 ? "+" : "") + juce::String ((int) ms);
        auto box = juce::Rectangle<float> (x - 20.0f, scale.getY(), 40.0f, scale.getHeight());
        auto just = juce::Justification::centred;
        if (ms == -50.0)
        {
            box.setX (x);
            just = juce::Justification::centredLeft;
        }
        else if (ms == 50.0)
        {
            box.setX (x - 40.0f);
            just = juce::Justification::centredRight;
        }
        g.drawText (text, box, just, false);
    }
}

/** Takes the title row off the area; draws the title (fixed layer) and the text on its right
    (changing layer). */
void title (juce::Graphics& g, juce::Rectangle<float>& a, Layer layer, const juce::String& text, const juce::String& right = {})
{
    auto row = a.removeFromTop (22.0f);
    g.setFont (studio::themeFont (15.0f));
    if (layer == Layer::changing)
    {
        if (right.isNotEmpty())
        {
            g.setColour (juce::Colour (pal::textDim));
            g.drawText (right, row.reduced (8.0f, 0.0f), juce::Justification::centredRight, true);
        }
        return;
    }
    g.setColour (juce::Colour (pal::textDim));
    g.drawText (text, row.reduced (8.0f, 0.0f), juce::Justification::centredLeft, true);
    if (right.isNotEmpty() && layer == Layer::all)
        g.drawText (right, row.reduced (8.0f, 0.0f), juce::Justification::centredRight, true);
}

bool fixedPart (Layer layer) { return layer != Layer::changing; }
bool changingPart (Layer layer) { return layer != Layer::fixed; }
} // namespace

void paintStrip (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<practice::TimingHit>& hits, Layer layer)
{
    if (fixedPart (layer))
        background (g, area);
    auto a = area;
    // The direction key is fixed too: drawn as the title's second half.
    title (g, a, layer == Layer::changing ? layer : Layer::all, utf8 ("Últimos golpes"),
           layer == Layer::changing ? juce::String() : utf8 ("\xe2\x86\x90 adelantado · atrasado \xe2\x86\x92"));
    auto scale = a.removeFromBottom (18.0f);
    auto plot = a.reduced (10.0f, 4.0f);
    if (fixedPart (layer))
        offsetAxis (g, plot, scale.reduced (10.0f, 0.0f));
    if (! changingPart (layer))
        return;

    const int count = (int) std::min<size_t> (hits.size(), 32);
    if (count == 0)
    {
        auto note = plot.withSizeKeepingCentre (std::min (plot.getWidth(), 260.0f), std::min (plot.getHeight(), 34.0f));
        g.setColour (juce::Colour (pal::headerBackground));
        g.fillRoundedRectangle (note, 6.0f);
        g.setFont (studio::themeFont (18.0f));
        g.setColour (juce::Colour (pal::textDim));
        g.drawText ("Toca para ver tus golpes", note, juce::Justification::centred, true);
        return;
    }
    // Newest on top: one lane per hit, the oldest fading out at the bottom.
    const float lane = plot.getHeight() / 32.0f;
    const float big = std::clamp (lane * 4.0f, 16.0f, 30.0f);
    for (int i = 0; i < count; ++i)
    {
        const auto& h = hits[hits.size() - 1 - (size_t) i];
        const float age = (float) i / 32.0f;
        const float d = i == 0 ? big * 1.5f : big * (1.0f - 0.45f * age);
        const float x = xForOffset (plot, h.offsetMs);
        const float y = plot.getY() + lane * (i + 0.5f);
        const auto c = pieceColour (h.piece).withAlpha (1.0f - 0.7f * age);
        g.setColour (c);
        g.fillEllipse (x - d * 0.5f, y - d * 0.5f, d, d);
        if (std::abs (h.offsetMs) > rangeMs) // off the axis: an arrow at the edge
        {
            g.setColour (juce::Colour (pal::text));
            g.fillRect (juce::Rectangle<float> (h.offsetMs < 0 ? plot.getX() : plot.getRight() - 3.0f, y - d * 0.5f, 3.0f, d));
        }
    }
}

void paintHistogram (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<practice::TimingHit>& hits,
                     double meanMs, Layer layer)
{
    if (fixedPart (layer))
        background (g, area);
    auto a = area;
    title (g, a, layer, "Reparto");
    auto scale = a.removeFromBottom (18.0f);
    auto plot = a.reduced (10.0f, 4.0f);
    if (fixedPart (layer))
        offsetAxis (g, plot, scale.reduced (10.0f, 0.0f));
    if (! changingPart (layer))
        return;

    const auto counts = practice::offsetHistogram (hits, rangeMs, 2.5);
    const int most = counts.empty() ? 0 : *std::max_element (counts.begin(), counts.end());
    if (most == 0)
        return;
    const float w = plot.getWidth() / (float) counts.size();
    for (size_t i = 0; i < counts.size(); ++i)
    {
        if (counts[i] == 0)
            continue;
        const float h = plot.getHeight() * (float) counts[i] / (float) most;
        const double centre = -rangeMs + (i + 0.5) * 2.5;
        g.setColour (offsetColour (centre).withAlpha (0.85f));
        g.fillRect (juce::Rectangle<float> (plot.getX() + w * i + 1.0f, plot.getBottom() - h, std::max (w - 2.0f, 1.0f), h).toNearestInt());
    }
    g.setColour (juce::Colour (pal::text));
    g.fillRect (juce::Rectangle<float> (xForOffset (plot, meanMs) - 1.5f, plot.getY(), 3.0f, plot.getHeight()));
}

void paintDrift (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<practice::TimingHit>& hits,
                 const practice::TimingFigures& figures, Layer layer)
{
    if (fixedPart (layer))
        background (g, area);
    auto a = area;
    title (g, a, layer, "Deriva", hits.size() > 1 ? signedMs (figures.driftMsPerMin) + "/min" : juce::String());
    auto plot = a.reduced (10.0f, 6.0f);
    const auto yFor = [&] (double ms) {
        return plot.getCentreY() - (float) (std::clamp (ms, -rangeMs, rangeMs) / rangeMs) * plot.getHeight() * 0.5f;
    };
    if (fixedPart (layer))
    {
    g.setColour (juce::Colour (pal::onTime).withAlpha (0.10f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (plot.getX(), yFor (10.0), plot.getRight(), yFor (-10.0)).toNearestInt());
    g.setColour (juce::Colour (pal::textDim).withAlpha (0.7f));
    g.drawHorizontalLine ((int) plot.getCentreY(), plot.getX(), plot.getRight());
    g.setFont (studio::themeFont (12.0f));
    g.setColour (juce::Colour (pal::textDim));
    g.drawText ("atrasado", plot.withHeight (14.0f), juce::Justification::topLeft, false);
    g.drawText ("adelantado", plot.withTrimmedTop (plot.getHeight() - 14.0f), juce::Justification::bottomLeft, false);
    }

    if (hits.size() < 2 || ! changingPart (layer))
        return;
    const double t0 = hits.front().seconds, t1 = std::max (hits.back().seconds, t0 + 1.0);
    const auto xFor = [&] (double s) { return plot.getX() + (float) ((s - t0) / (t1 - t0)) * plot.getWidth(); };

    // One column per pixel: its hits' range faint, their mean joined as the line.
    const int columns = std::max (1, (int) plot.getWidth());
    std::vector<double> lo ((size_t) columns, 1e9), hi ((size_t) columns, -1e9), sum ((size_t) columns, 0.0);
    std::vector<int> n ((size_t) columns, 0);
    for (const auto& h : hits)
    {
        const auto c = (size_t) std::clamp ((int) ((h.seconds - t0) / (t1 - t0) * (columns - 1)), 0, columns - 1);
        lo[c] = std::min (lo[c], h.offsetMs);
        hi[c] = std::max (hi[c], h.offsetMs);
        sum[c] += h.offsetMs;
        ++n[c];
    }
    g.setColour (juce::Colour (pal::focus).withAlpha (0.45f));
    for (int c = 0; c < columns; ++c)
        if (n[(size_t) c] > 0)
        {
            const float y0 = yFor (hi[(size_t) c]), y1 = yFor (lo[(size_t) c]);
            g.fillRect (juce::Rectangle<int> ((int) plot.getX() + c, (int) y0 - 1, 1, (int) std::max (y1 - y0, 0.0f) + 2));
        }

    // A running mean over about a twentieth of the take.
    juce::Path line;
    const int window = std::max (1, columns / 20);
    bool started = false;
    double runSum = 0.0;
    int runN = 0;
    for (int c = 0; c < columns; ++c)
    {
        runSum += sum[(size_t) c];
        runN += n[(size_t) c];
        if (c >= window)
        {
            runSum -= sum[(size_t) (c - window)];
            runN -= n[(size_t) (c - window)];
        }
        if (runN == 0)
            continue;
        const float x = plot.getX() + (float) c, y = yFor (runSum / runN);
        if (! started)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
        started = true;
    }
    g.setColour (offsetColour (figures.meanMs));
    g.strokePath (line, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The drift itself: the fitted line through the take.
    const double tm = 0.5 * (t0 + t1);
    const double atStart = figures.meanMs + figures.driftMsPerMin * (t0 - tm) / 60.0;
    const double atEnd = figures.meanMs + figures.driftMsPerMin * (t1 - tm) / 60.0;
    juce::Path fit;
    fit.startNewSubPath (xFor (t0), yFor (atStart));
    fit.lineTo (xFor (t1), yFor (atEnd));
    juce::Path dashed;
    const float dashes[] = { 8.0f, 6.0f };
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, fit, dashes, 2);
    g.setColour (juce::Colour (pal::text));
    g.fillPath (dashed);
}

void paintPositions (juce::Graphics& g, juce::Rectangle<float> area, const practice::TimingFigures& figures, int pointsPerBeat,
                     Layer layer)
{
    if (fixedPart (layer))
        background (g, area);
    auto a = area;
    title (g, a, layer, utf8 ("Dónde te apoyas"));
    auto labels = a.removeFromBottom (16.0f);
    auto plot = a.reduced (10.0f, 4.0f);
    const int n = (int) figures.meanByPosition.size();
    if (fixedPart (layer))
    {
        g.setColour (juce::Colour (pal::textDim).withAlpha (0.6f));
        g.drawHorizontalLine ((int) plot.getCentreY(), plot.getX(), plot.getRight());
    }
    if (n == 0 || ! changingPart (layer))
        return;
    const float w = plot.getWidth() / (float) n;
    const double scaleMs = 25.0;
    g.setFont (studio::themeFont (12.0f));
    for (int i = 0; i < n; ++i)
    {
        const float x = plot.getX() + w * i;
        if (figures.hitsByPosition[(size_t) i] > 0)
        {
            const double m = figures.meanByPosition[(size_t) i];
            const float h = (float) (std::min (std::abs (m), scaleMs) / scaleMs) * plot.getHeight() * 0.5f;
            g.setColour (offsetColour (m));
            const float top = m > 0.0 ? plot.getCentreY() - h : plot.getCentreY();
            g.fillRect (juce::Rectangle<float> (x + w * 0.15f, top, w * 0.7f, std::max (h, 1.5f)));
        }
        if (pointsPerBeat > 0 && i % pointsPerBeat == 0)
        {
            g.setColour (juce::Colour (pal::text));
            g.drawText (juce::String (i / pointsPerBeat + 1), juce::Rectangle<float> (x, labels.getY(), w, labels.getHeight()),
                        juce::Justification::centred, false);
        }
    }
}

void paintProgress (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<practice::ProgressPoint>& points,
                    Layer layer, bool chartRuns)
{
    if (fixedPart (layer))
        background (g, area);
    auto a = area;
    title (g, a, layer, "Progreso",
           juce::String (points.size()) + (chartRuns ? (points.size() == 1 ? " pasada" : " pasadas")
                                                     : (points.size() == 1 ? " toma" : " tomas")));
    auto plot = a.reduced (10.0f, 6.0f);
    if (! changingPart (layer))
        return;
    if (points.empty())
    {
        g.setFont (studio::themeFont (14.0f));
        g.setColour (juce::Colour (pal::textDim));
        g.drawText (chartRuns ? utf8 ("Aún no hay pasadas de esta canción en esta dificultad")
                              : utf8 ("Aún no hay tomas de este ejercicio a este tempo"),
                    plot, juce::Justification::centred, true);
        return;
    }
    const float w = plot.getWidth() / 30.0f;
    double most = 10.0;
    for (const auto& p : points)
        most = std::max (most, p.spreadMs);
    juce::Path spread;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const float x = plot.getX() + w * (float) i;
        const float h = plot.getHeight() * (float) (points[i].within10 / 100.0);
        g.setColour (juce::Colour (pal::onTime).withAlpha (0.55f));
        g.fillRect (juce::Rectangle<float> (x + 1.0f, plot.getBottom() - h, std::max (w - 2.0f, 1.0f), h).toNearestInt());
        const float y = plot.getBottom() - plot.getHeight() * (float) (points[i].spreadMs / most);
        if (i == 0)
            spread.startNewSubPath (x + w * 0.5f, y);
        else
            spread.lineTo (x + w * 0.5f, y);
    }
    g.setColour (juce::Colour (pal::late));
    g.strokePath (spread, juce::PathStrokeType (2.5f));
    g.setFont (studio::themeFont (12.0f));
    g.setColour (juce::Colour (pal::textDim));
    g.drawText (chartRuns ? utf8 ("barras: acertadas · línea: dispersión") : utf8 ("barras: ±10 ms · línea: dispersión"),
                plot.withHeight (14.0f), juce::Justification::topRight, false);
}
} // namespace practiceplots
