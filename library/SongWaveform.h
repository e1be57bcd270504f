#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <optional>
#include <utility>
#include <vector>

/** The library panel's waveform: bars of the song's peaks, the loop shading and the
    playhead, drawn from the thumbnail as far as it has been built. */
namespace songwaveform
{
/** What one paint shows. */
struct State
{
    double length = 0.0;                 // seconds; not above 0 = no song
    double position = 0.0;               // seconds
    std::pair<double, double> loop{0, 0}; // seconds; shaded when first < second
};

/** Paints the waveform into area. peaks is reused between paints (one value per bar),
    so a stable size allocates nothing. Spans the thumbnail has not read yet show as
    silence. */
void paint (juce::Graphics& g, juce::Rectangle<int> area, const State& state, const juce::AudioThumbnail& thumbnail,
            std::vector<float>& peaks);

/** Fills peaks with one value per bar: the largest absolute thumbnail value in the
    bar's time span over every channel. Returns the largest, at least 0.05. */
float readPeaks (const juce::AudioThumbnail& thumbnail, double length, int bars, std::vector<float>& peaks);

/** The song time a press at x seeks to, or nothing when the press is outside the area
    (left and top edges inside, right and bottom outside) or no song is loaded. */
std::optional<double> seekTimeAt (juce::Rectangle<int> area, juce::Point<int> press, double length);
} // namespace songwaveform
