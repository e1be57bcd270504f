/*
 * Paints one song card in a list row: background, optional star, title, and a bottom line with
 * subtitle and duration. `paint` keeps no state between calls; everything it shows comes from its
 * arguments. It works by carving strips off one content rectangle, so the order of the cuts
 * decides which text gives way when the row is narrow. `textWidth` supplies the measurements
 * behind those cuts.
 */
#include "ui/library/SongRow.h"

#include "library/SongFilter.h"
#include "theme/Icons.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace songrow
{
namespace
{
constexpr juce::uint32 cardFill = 0xFF171719;
constexpr juce::uint32 selectedFill = 0xFF2B2B2E;
constexpr juce::uint32 selectedOutline = 0xFF363639;
constexpr juce::uint32 currentFill = 0xFF333337;
constexpr juce::uint32 currentOutline = 0xFF505054;
constexpr juce::uint32 currentSelectedOutline = 0xFF929299;
constexpr juce::uint32 accent = 0xFF20B9D4;
constexpr juce::uint32 starColour = 0xFFCC9C72;
constexpr juce::uint32 textColour = 0xFFF2F2F3;
constexpr juce::uint32 dimText = 0xFFBCBCC2;

// Rounds up, so a box cut to this width is not a fraction of a pixel too narrow for its text.
int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int)std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

void paint (juce::Graphics& g, const LibraryTrack& track, int width, int height, bool selected, bool current)
{
    if (width <= 23)
        return;

    const auto w = (float)std::max (width - 1, 0);
    const auto h = (float)std::max (height - 4, 0);
    const juce::Rectangle<float> card (0.5f, 2.0f, w, h);
    // Inset by half a pixel on each side, so the 1 px stroke centred on this path ends exactly at
    // the card's edge.
    const juce::Rectangle<float> outline (1.0f, 2.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));

    // 1. The card.
    if (current)
    {
        g.setColour (juce::Colour (currentFill));
        g.fillRoundedRectangle (card, 6.0f);
        // Being current outranks being selected: the fill stays the same and selection only
        // brightens the outline.
        g.setColour (selected ? juce::Colour (currentSelectedOutline).withAlpha (0.8f) : juce::Colour (currentOutline));
        g.drawRoundedRectangle (outline, 6.0f, 1.0f);
        g.setColour (juce::Colour (accent));
        g.fillRoundedRectangle (2.5f, 9.0f, 2.5f, std::max (h - 14.0f, 1.0f), 1.2f);
    }
    else if (selected)
    {
        g.setColour (juce::Colour (selectedFill));
        g.fillRoundedRectangle (card, 6.0f);
        g.setColour (juce::Colour (selectedOutline));
        g.drawRoundedRectangle (outline, 6.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (cardFill).withAlpha (0.9f));
        g.fillRoundedRectangle (card, 6.0f);
    }

    // 2. and 3. The content: a top area for the title and a bottom line.
    const auto W = juce::roundToInt (w), H = juce::roundToInt (h);
    // At 200 x 60, w is 199 and h is 56, so the content is 181 x 50 at (9, 5); the bottom line
    // then takes 19 and the title keeps 31.
    juce::Rectangle<int> content (9, 5, std::max (W - 18, 0), std::max (H - 6, 0));

    if (current)
        content.removeFromLeft (std::min (3, content.getWidth()));

    auto bottom = content.removeFromBottom (std::min (19, height));
    auto top = content;

    // 4. The favourite star.
    if (track.favorite)
    {
        const auto strip = top.removeFromLeft (std::min (15, top.getWidth()));
        // Centred in the first 19 px at most, not in the whole strip, so the star stays near the
        // top beside a tall title area.
        const auto starY = 5.0f + (std::min (19, strip.getHeight()) - 10) / 2.0f;
        studio::drawIcon (g, "star", {strip.getX() + (strip.getWidth() - 10) / 2.0f, starY, 10.0f, 10.0f},
                          juce::Colour (starColour));
    }

    // 5. The title, on two lines when one is not enough.
    const auto titleFont = studio::themeFont (18.0f);
    g.setFont (titleFont);
    g.setColour (juce::Colour (textColour));

    // Measured after the star's strip is gone, so a favourite's title can wrap sooner. The scale
    // of 1.0 keeps the letters from being squeezed.
    if (textWidth (titleFont, track.title) > top.getWidth())
        g.drawFittedText (track.title, top, juce::Justification::centredLeft, 2, 1.0f);
    else
        g.drawText (track.title, top, juce::Justification::centredLeft, true);

    // 6. The length at the right of the bottom line.
    const auto duration = songfilter::formatDuration (track.duration);
    const auto monoFont = studio::monoFont (16.0f);
    // Cut before the subtitle, which therefore shrinks first.
    const auto durationArea = bottom.removeFromRight (std::min (textWidth (monoFont, duration) + 4, bottom.getWidth()));
    g.setFont (monoFont);
    g.setColour (juce::Colour (current ? textColour : dimText));
    g.drawText (duration, durationArea, juce::Justification::centredRight, false);
    bottom.removeFromRight (std::min (5, bottom.getWidth()));

    // 7. to 9. The subtitle, and for the loaded song its activity mark and " · Activa".
    const auto subtitle = songfilter::subtitleFor (track);
    const auto subtitleFont = studio::textFont (16.0f);
    g.setFont (subtitleFont);

    if (current)
    {
        const auto mark = bottom.removeFromRight (std::min (16, bottom.getWidth()));
        // The three bars share this bottom edge and grow upwards from it.
        const auto baseline = (float)bottom.getY() + (bottom.getHeight() - 8) / 2.0f + 8.0f;
        const float heights[] = {8.0f * 0.55f, 8.0f, 8.0f * 0.7f};
        g.setColour (juce::Colour (accent));

        for (int k = 0; k < 3; ++k)
            g.fillRoundedRectangle ((float)mark.getX() + (mark.getWidth() - 10) / 2.0f + k * 3.6f,
                                    baseline - heights[k], 2.2f, heights[k], 0.8f);

        const juce::String activa = juce::String::fromUTF8 (" \xc2\xb7 Activa");
        const auto R = bottom.getWidth();
        const auto a = textWidth (subtitleFont, activa);
        const auto t = textWidth (subtitleFont, subtitle);
        // The subtitle yields to the marker. With R = 200 and a = 50, a subtitle of t = 100 gets
        // 102 and the marker follows it directly; t = 180 is held to 147, leaving 53.
        const auto subtitleArea = bottom.removeFromLeft (std::min (R, std::min (t + 2, std::max (R - a - 3, 0))));
        // Still in the accent colour, so this must come before the switch to the dim one.
        g.drawText (activa, bottom, juce::Justification::centredLeft, true);
        bottom = subtitleArea;
    }

    g.setColour (juce::Colour (dimText));
    g.drawText (subtitle, bottom, juce::Justification::centredLeft, true);
}
} // namespace songrow
