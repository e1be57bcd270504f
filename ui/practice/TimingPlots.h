#pragma once

#include "practice/PracticeHistory.h"
#include "practice/TimingFigures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The practice page's plots, drawn from plain data so that they can be painted (and timed)
    without a page. Each fills its own area. */
namespace practiceplots
{
/** What a paint draws: everything, or the part that never changes (wells, titles, axes; a
    page keeps it as an image) or the rest, over that image. */
enum class Layer
{
    all,
    fixed,
    changing,
};

/** The axis of the strip and the histogram: +-50 ms. */
inline constexpr double rangeMs = 50.0;

/** The last hits (at most 32, oldest first) as dots on an early/late axis: early left,
    late right, the newest at the top and largest; a band marks +-10 ms. */
void paintStrip (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<practice::TimingHit>& hits,
                 Layer layer = Layer::all);

/** Offsets counted in bins of 2.5 ms over +-50 ms, the mean marked. */
void paintHistogram (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<practice::TimingHit>& hits,
                     double meanMs, Layer layer = Layer::all);

/** The offset over the take: each hit faint, a running mean as a line, the drift's slope dashed. */
void paintDrift (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<practice::TimingHit>& hits,
                 const practice::TimingFigures& figures, Layer layer = Layer::all);

/** The mean offset at each grid point of the bar, as bars up (late) and down (early). */
void paintPositions (juce::Graphics& g, juce::Rectangle<float> area, const practice::TimingFigures& figures,
                     int pointsPerBeat, Layer layer = Layer::all);

/** "Progreso": spread (line) and share within +-10 ms (bars) of the last takes; for a song's
    chart (chartRuns), the share of its notes hit (bars) and their spread, run by run. */
void paintProgress (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<practice::ProgressPoint>& points,
                    Layer layer = Layer::all, bool chartRuns = false);

/** A rounded, opaque well: the framework fills a rectangle far faster than a rounded path of
    the same size, so only the corners are paths. */
void fillWell (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float radius = 6.0f);

/** The page's own background around its wells: the framework fills pixel by pixel, and the
    wells cover most of the page, so only what lies between them is filled (each well fills
    its corners itself). */
void fillAround (juce::Graphics& g, juce::Rectangle<int> page, std::initializer_list<juce::Rectangle<int>> wells);

/** The colour of an offset: on time, early or late. */
juce::Colour offsetColour (double offsetMs);

/** The colour of a piece from the theme; the dim text colour for none. */
juce::Colour pieceColour (int piece);

/** A signed ms figure: "+12.3 ms", "-4.0 ms". */
juce::String signedMs (double ms, int decimals = 1);
} // namespace practiceplots
