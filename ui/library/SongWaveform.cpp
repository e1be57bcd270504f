#include "ui/library/SongWaveform.h"

#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace songwaveform
{
namespace
{
constexpr juce::uint32 waveBackground = 0xFF111113;
constexpr juce::uint32 waveOutline = 0xFF363639;
constexpr juce::uint32 played = 0xFF20B9D4;
constexpr juce::uint32 unplayed = 0xFF626267;
constexpr juce::uint32 playhead = 0xFFED518E;
constexpr juce::uint32 hint = 0xFFBCBCC2;
} // namespace

void readPeaks (const juce::AudioThumbnail& thumbnail, double length, int bars, Peaks& peaks)
{
    const auto source = thumbnail.getHashCode();

    if (peaks.complete && peaks.source == source && peaks.length == length && (int)peaks.values.size() == bars)
        return;

    // Asked before the read: a thumbnail that completes during it is read once more.
    peaks.complete = thumbnail.isFullyLoaded();
    peaks.source = source;
    peaks.length = length;
    peaks.values.assign ((size_t)bars, 0.0f);
    peaks.norm = 0.05f;
    const auto channels = std::max (1, thumbnail.getNumChannels());

    for (int k = 0; k < bars; ++k)
    {
        const auto start = k * length / bars;
        const auto end = (k + 1) * length / bars;
        float peak = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            float lo = 0.0f, hi = 0.0f;
            thumbnail.getApproximateMinMax (start, end, c, lo, hi);
            peak = std::max ({peak, std::abs (lo), std::abs (hi)});
        }

        peaks.values[(size_t)k] = peak;
        peaks.norm = std::max (peaks.norm, peak);
    }
}

void paint (juce::Graphics& g, juce::Rectangle<int> area, const State& state, const juce::AudioThumbnail& thumbnail,
            Peaks& peaks)
{
    if (area.isEmpty())
        return;

    const auto x = (float)area.getX(), y = (float)area.getY();
    const auto w = (float)area.getWidth(), h = (float)area.getHeight();

    g.setColour (juce::Colour (waveBackground));
    g.fillRoundedRectangle (area.toFloat(), 6.0f);
    g.setColour (juce::Colour (waveOutline));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 6.0f, 1.0f);

    const auto len = state.length;

    if (!(len > 0.0))
    {
        g.setColour (juce::Colour (hint));
        g.setFont (studio::monoFont (14.0f));
        g.drawText ("Sin cancion", area, juce::Justification::centred, false);
        return;
    }

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (x + 1.0f, y + 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f), 6.0f);
    g.reduceClipRegion (clip);

    const auto [a, b] = state.loop;

    if (a < b)
    {
        const auto s = juce::jlimit (0.0, 1.0, a / len);
        const auto e = std::max (s, juce::jlimit (0.0, 1.0, b / len));
        g.setColour (juce::Colour (played).withAlpha (0.14f));
        g.fillRect (area.getX() + (int)(area.getWidth() * s), area.getY(), (int)((e - s) * area.getWidth()),
                    area.getHeight());
    }

    const auto progress = juce::jlimit (0.0, 1.0, state.position / len);

    const auto ix = area.getX() + 7, iy = area.getY() + 7;
    const auto iw = std::max (area.getWidth() - 14, 0), ih = std::max (area.getHeight() - 14, 0);
    const auto bars = std::max (1, (int)(iw * 0.25));
    readPeaks (thumbnail, len, bars, peaks);
    const auto norm = peaks.norm;
    const auto middle = ih * 0.5f + (float)iy;

    g.setColour (juce::Colour (waveOutline).withAlpha (0.6f));
    g.drawHorizontalLine ((int)middle, (float)ix, (float)(ix + iw));

    for (int k = 0; k < bars; ++k)
    {
        const auto barHeight = juce::jlimit (std::min (2.0f, (float)ih), (float)ih, ih * peaks.values[(size_t)k] / norm);
        g.setColour (juce::Colour ((k + 0.5) / bars <= progress ? played : unplayed));
        g.fillRoundedRectangle ((float)(ix + 1 + 4 * k), middle - barHeight * 0.5f, 2.0f, barHeight, 1.0f);
    }

    const auto px = (w - 2.0f) * (float)progress + x + 1.0f;
    g.setColour (juce::Colour (playhead).withAlpha (0.18f));
    g.fillRect (px - 1.5f, y, 3.0f, h);
    g.setColour (juce::Colour (playhead));
    g.fillRect (px - 0.5f, y, 1.0f, h);
}

std::optional<double> seekTimeAt (juce::Rectangle<int> area, juce::Point<int> press, double length)
{
    if (!area.contains (press) || !(length > 0.0))
        return std::nullopt;

    return (press.x - area.getX()) * length / area.getWidth();
}
} // namespace songwaveform
