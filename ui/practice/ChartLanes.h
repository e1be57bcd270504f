#pragma once

#include "practice/chart/ChartScoring.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

/** The play-along lane view: a lane per piece, the kick as a bar across them, the chart's
    notes moving down toward the hit line in time with the song, each note marked as it is
    played or missed, strokes that played nothing shown as extra. Painting is a pure
    function of what it is given; the page owns the chart, the scorer and the clock. */
namespace chartlanes
{
/** The lanes, left to right as a drummer sees the kit from the throne. */
enum class Lane
{
    hihat,
    snare,
    tom1,
    tom2,
    tom3,
    ride,
    crash,
    count
};

/** The lane a piece's notes and strokes are drawn in; the kick and the hi-hat pedal have
    none (the kick is a bar across every lane; the pedal plays no note). */
std::optional<Lane> laneOf (PieceId piece) noexcept;

struct Layout
{
    juce::Rectangle<float> labels;  // the lane names, under the hit line
    juce::Rectangle<float> field;   // where the notes move
    std::array<juce::Rectangle<float>, (size_t) Lane::count> lanes;
    float hitLineY = 0.0f;
};

/** Where everything goes in the area: pure, for the page and the tests. */
Layout layout (juce::Rectangle<float> area);

struct View
{
    const chart::DrumChart* chart = nullptr;
    const chart::ChartScorer* scorer = nullptr; // null: no take running, every note plain
    double songSeconds = 0.0;                  // now, at the hit line
    double aheadSeconds = 2.0;                 // song time from the top of the field to the line
    double behindSeconds = 0.25;               // song time from the line to the bottom
};

/** Paints the lanes, bars, sections, notes and extra strokes of the moment. Only what is on
    screen is visited: a dense chart costs what a screen of it holds. */
void paint (juce::Graphics& g, juce::Rectangle<float> area, const View& view);

/** The colour of a note by what became of it. */
juce::Colour noteColour (chart::NoteState state, PieceId piece);

/** The component: the view painted over its whole area. */
class ChartLanes final : public juce::Component
{
public:
    ChartLanes();
    void setView (const View& v);
    const View& getView() const noexcept { return view; }
    void paint (juce::Graphics& g) override;

private:
    View view;
};
} // namespace chartlanes
