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

/** The bars' peak values, kept between paints: a stable bar count allocates nothing,
    and once the thumbnail is complete the same song at the same size is not read again
    (a one-hour song's spans are long). */
struct Peaks
{
    std::vector<float> values; // one per bar
    float norm = 0.05f;        // the largest value, at least 0.05

    // What the values were read for; complete = the thumbnail was fully loaded then.
    juce::int64 source = 0;
    double length = 0.0;
    bool complete = false;
};

/** Paints the waveform into area. Spans the thumbnail has not read yet show as silence. */
void paint (juce::Graphics& g, juce::Rectangle<int> area, const State& state, const juce::AudioThumbnail& thumbnail,
            Peaks& peaks);

/** Brings peaks up to date for this many bars over the song's length: per bar, the
    largest absolute thumbnail value in its time span over every channel. */
void readPeaks (const juce::AudioThumbnail& thumbnail, double length, int bars, Peaks& peaks);

/** The song time a press at x seeks to, or nothing when the press is outside the area
    (left and top edges inside, right and bottom outside) or no song is loaded. */
std::optional<double> seekTimeAt (juce::Rectangle<int> area, juce::Point<int> press, double length);
} // namespace songwaveform
