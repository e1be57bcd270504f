#include "ui/practice/ChartFigures.h"

#include "theme/Palette.h"
#include "theme/Theme.h"

#include <array>

namespace chartfigures
{
namespace pal = studio::palette;
using practiceplots::Layer;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

juce::String msOrDashes (const chart::ChartFigures& f, double ms, bool isSigned)
{
    if (f.hit == 0)
        return "--";
    return isSigned ? practiceplots::signedMs (ms).upToFirstOccurrenceOf (" ", false, false) : juce::String (ms, 1);
}

constexpr int tableColumns = 7;
// The card spells them out; the tables' columns are too narrow for that.
const char* const tableTitles[tableColumns] = { "", "Notas", "Acert.", "Fall.", "De más", "Media", "Disp." };

std::array<juce::Rectangle<int>, tableColumns> columnsOf (juce::Rectangle<int> row)
{
    std::array<juce::Rectangle<int>, tableColumns> c;
    c[0] = row.removeFromLeft ((int) (row.getWidth() * 0.22f));
    const int w = row.getWidth() / (tableColumns - 1);
    for (int i = 1; i < tableColumns; ++i)
        c[(size_t) i] = row.removeFromLeft (w);
    return c;
}

// A table of rows of figures: a name (with a colour dot when dot is set), then the columns.
template <typename Row>
void paintTable (juce::Graphics& g, juce::Rectangle<int> area, const char* title, const std::vector<Row>& rows,
                 const char* emptyText, Layer layer,
                 std::function<void (juce::Graphics&, juce::Rectangle<int>, const Row&)> paintName,
                 std::function<const chart::ChartFigures&(const Row&)> figuresOf)
{
    const bool fixed = layer != Layer::changing, changing = layer != Layer::fixed;
    if (fixed)
        practiceplots::fillWell (g, area.toFloat(), juce::Colour (pal::well));
    auto r = area.reduced (10, 6);
    auto head = columnsOf (r.removeFromTop (22));
    if (fixed)
    {
        g.setFont (studio::themeFont (13.0f));
        g.setColour (juce::Colour (pal::textDim));
        for (size_t i = 0; i < (size_t) tableColumns; ++i)
            g.drawFittedText (utf8 (i == 0 ? title : tableTitles[i]), head[i].reduced (1, 0),
                              i == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight, 1, 0.6f);
    }
    if (! changing)
        return;
    if (rows.empty())
    {
        g.setColour (juce::Colour (pal::textDim));
        g.setFont (studio::themeFont (15.0f));
        g.drawFittedText (utf8 (emptyText), r, juce::Justification::centred, 2);
        return;
    }
    const int rowH = juce::jlimit (18, 26, r.getHeight() / (int) std::max<size_t> (rows.size(), 5));
    for (const auto& row : rows)
    {
        if (r.getHeight() < rowH)
            break;
        auto c = columnsOf (r.removeFromTop (rowH));
        const auto& f = figuresOf (row);
        g.setFont (studio::themeFont (15.0f));
        paintName (g, c[0], row);
        g.setColour (juce::Colour (pal::text));
        g.drawText (juce::String (f.notes), c[1], juce::Justification::centredRight, false);
        g.setColour (juce::Colour (pal::onTime));
        g.drawText (juce::String (f.hit), c[2], juce::Justification::centredRight, false);
        g.setColour (juce::Colour (f.missed > 0 ? pal::red : pal::text));
        g.drawText (juce::String (f.missed), c[3], juce::Justification::centredRight, false);
        g.setColour (juce::Colour (f.extra > 0 ? pal::late : pal::text));
        g.drawText (juce::String (f.extra), c[4], juce::Justification::centredRight, false);
        g.setColour (f.hit > 0 ? practiceplots::offsetColour (f.meanMs) : juce::Colour (pal::textDim));
        g.drawText (msOrDashes (f, f.meanMs, true), c[5], juce::Justification::centredRight, false);
        g.setColour (juce::Colour (pal::text));
        g.drawText (msOrDashes (f, f.spreadMs, false), c[6], juce::Justification::centredRight, false);
    }
}
} // namespace

Panel panelOf (const chart::ChartScorer* scorer, const std::vector<PieceId>& pieces, const std::vector<int>& sections,
               int passes, bool running)
{
    Panel p;
    p.passes = passes;
    p.running = running;
    if (scorer == nullptr)
        return p;
    p.scored = true;
    // While the song plays on, the notes are those it has played past (the rest may never come:
    // a loop's B ends the pass); a finished pass holds only those already.
    const auto shown = [running] (chart::ChartFigures f)
    {
        if (running)
            f.notes = f.hit + f.missed;
        return f;
    };
    p.all = shown (scorer->figures());
    for (auto piece : pieces)
        p.pieces.emplace_back (piece, shown (scorer->pieceFigures (piece)));
    const auto& names = scorer->getChart().sections;
    for (int s : sections)
        p.sections.emplace_back (s >= 0 && s < (int) names.size() ? names[(size_t) s].name : utf8 ("(inicio)"),
                                 shown (scorer->sectionFigures (s)));
    return p;
}

void paintCard (juce::Graphics& g, juce::Rectangle<int> area, const Panel& panel, Layer layer)
{
    const bool fixed = layer != Layer::changing, changing = layer != Layer::fixed;
    auto card = area.toFloat();
    if (fixed)
    {
        practiceplots::fillWell (g, card, juce::Colour (pal::headerBackground), 8.0f);
        g.setColour (juce::Colour (pal::outline));
        g.drawRoundedRectangle (card.reduced (0.5f), 8.0f, 1.0f);
    }
    auto a = area.reduced (16, 10);
    auto foot = a.removeFromBottom (std::min (24, a.getHeight() / 4));
    const int cellW = a.getWidth() / 6;
    const float big = juce::jlimit (20.0f, 50.0f, (float) a.getHeight() * 0.5f);
    const auto& f = panel.all;
    const bool some = panel.scored;
    struct Cell
    {
        const char* label;
        juce::String value;
        juce::Colour colour;
    };
    const Cell cells[] = {
        { "Notas", some ? juce::String (f.notes) : "--", juce::Colour (pal::text) },
        { "Acertadas", some ? juce::String (f.hit) : "--", juce::Colour (pal::onTime) },
        { "Falladas", some ? juce::String (f.missed) : "--", juce::Colour (some && f.missed > 0 ? pal::red : pal::text) },
        { "De más", some ? juce::String (f.extra) : "--", juce::Colour (some && f.extra > 0 ? pal::late : pal::text) },
        { "Media", some && f.hit > 0 ? practiceplots::signedMs (f.meanMs) : "-- ms",
          some && f.hit > 0 ? practiceplots::offsetColour (f.meanMs) : juce::Colour (pal::textDim) },
        { "Dispersión", some && f.hit > 0 ? utf8 ("±") + juce::String (f.spreadMs, 1) + " ms" : "--", juce::Colour (pal::text) },
    };
    for (const auto& c : cells)
    {
        auto r = a.removeFromLeft (cellW).reduced (4, 0);
        if (changing)
        {
            g.setColour (c.colour);
            g.setFont (studio::themeFont (big));
            g.drawFittedText (c.value, r.removeFromTop ((int) (r.getHeight() * 0.64f)), juce::Justification::centredLeft, 1, 0.6f);
        }
        else
            r.removeFromTop ((int) (r.getHeight() * 0.64f));
        if (fixed)
        {
            g.setColour (juce::Colour (pal::textDim));
            g.setFont (studio::themeFont (16.0f));
            g.drawFittedText (utf8 (c.label), r, juce::Justification::topLeft, 1, 0.7f);
        }
    }
    if (changing)
    {
        juce::String line;
        if (! some)
            line = utf8 ("Pulsa Empezar y toca con la canción: cada nota cuenta");
        else
        {
            line = juce::String (f.perfect) + utf8 (" perfectas");
            if (panel.passes > 1)
                line << utf8 (" · pasada ") << panel.passes << utf8 (" del bucle");
            if (! panel.running)
                line << utf8 (" · última toma");
        }
        g.setColour (juce::Colour (pal::textDim));
        g.setFont (studio::themeFont (15.0f));
        g.drawFittedText (line, foot, juce::Justification::centredLeft, 1, 0.8f);
    }
}

void paintPieces (juce::Graphics& g, juce::Rectangle<int> area, const Panel& panel, Layer layer)
{
    using Row = std::pair<PieceId, chart::ChartFigures>;
    paintTable<Row> (
        g, area, "Pieza", panel.pieces, "Cada pieza de la partitura aparecerá aquí", layer,
        [] (juce::Graphics& gr, juce::Rectangle<int> name, const Row& row)
        {
            gr.setColour (practiceplots::pieceColour (row.first));
            gr.fillEllipse (name.removeFromLeft (14).withSizeKeepingCentre (10, 10).toFloat());
            name.removeFromLeft (4);
            gr.drawFittedText (juce::String::fromUTF8 (pieceTable[row.first].displayName), name,
                               juce::Justification::centredLeft, 1, 0.7f);
        },
        [] (const Row& row) -> const chart::ChartFigures& { return row.second; });
}

void paintSections (juce::Graphics& g, juce::Rectangle<int> area, const Panel& panel, Layer layer)
{
    using Row = std::pair<juce::String, chart::ChartFigures>;
    paintTable<Row> (
        g, area, "Sección", panel.sections, "Las secciones de la partitura aparecerán aquí", layer,
        [] (juce::Graphics& gr, juce::Rectangle<int> name, const Row& row)
        {
            gr.setColour (juce::Colour (pal::text));
            gr.drawFittedText (row.first, name, juce::Justification::centredLeft, 1, 0.7f);
        },
        [] (const Row& row) -> const chart::ChartFigures& { return row.second; });
}
} // namespace chartfigures
