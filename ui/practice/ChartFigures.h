#pragma once

#include "practice/chart/ChartScoring.h"
#include "ui/practice/TimingPlots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

/** The figures of a play-along on the "Practicar" page: the card over the whole pass, the
    table per piece and the table per section. Painted from plain data, as the plots. */
namespace chartfigures
{
struct Panel
{
    chart::ChartFigures all;
    std::vector<std::pair<PieceId, chart::ChartFigures>> pieces;
    std::vector<std::pair<juce::String, chart::ChartFigures>> sections;
    int passes = 0;     // of the run; more than one: a loop, the figures are of the last pass
    bool running = false;
    bool scored = false; // a run has scored something (else the card says what to do)
};

/** The panel of a scorer: its whole pass, each piece the chart asks for, each section. */
Panel panelOf (const chart::ChartScorer* scorer, const std::vector<PieceId>& pieces, const std::vector<int>& sections,
               int passes, bool running);

void paintCard (juce::Graphics& g, juce::Rectangle<int> area, const Panel& panel, practiceplots::Layer layer);
void paintPieces (juce::Graphics& g, juce::Rectangle<int> area, const Panel& panel, practiceplots::Layer layer);
void paintSections (juce::Graphics& g, juce::Rectangle<int> area, const Panel& panel, practiceplots::Layer layer);
} // namespace chartfigures
