#include "ui/KitView.h"

#include "theme/Theme.h"
#include "ui/InspectorTexts.h"

#include <cmath>

namespace kitview
{
// Measured on the embedded photo (tools/kit-art places every piece on these points).
const ChipAnchor chipAnchors[piece::count] = {
    { 0.328125f, 0.222222f, -0.015f, -0.08f }, // crash1
    { 0.636719f, 0.229167f, 0.01f, -0.08f },   // crash2
    { 0.294922f, 0.40625f, -0.04f, -0.015f },  // hihat
    { 0.777344f, 0.3125f, 0.045f, -0.03f },    // ride
    { 0.455078f, 0.329861f, -0.01f, -0.055f }, // tom1
    { 0.556641f, 0.333333f, 0.01f, -0.055f },  // tom2
    { 0.410156f, 0.493056f, -0.045f, 0.045f }, // snare
    { 0.644531f, 0.5f, 0.0f, 0.08f },          // tom3
    { 0.501953f, 0.621528f, 0.01f, 0.095f },   // kick
    { 0.353516f, 0.84375f, -0.05f, -0.005f },  // pedal
};

double glowWindowMs (PieceId id) noexcept
{
    return piece::isValid (id) && pieceTable[id].cymbal ? 320.0 : 180.0;
}

Glow hitGlow (PieceId id, double hitTimeMs, int velocity, double nowMs) noexcept
{
    const double window = glowWindowMs (id);
    const double elapsed = nowMs - hitTimeMs;
    if (! (hitTimeMs > 0.0 && elapsed >= 0.0 && elapsed < window))
        return {};

    const auto level = (float) (1.0 - elapsed / window);
    const auto v = (float) juce::jlimit (1, 127, velocity);
    return { level, (v / 127.0f * 0.5f + 0.23f) * level };
}

std::optional<float> pedalOverlayAlpha (bool pedalCC4, int pedalPosition) noexcept
{
    if (! pedalCC4 || pedalPosition < 0)
        return std::nullopt;
    return (float) pedalPosition * 0.22f / 127.0f + 0.08f;
}

juce::String mappedNotesText (const MidiMap& map, PieceId id, const juce::String& separator)
{
    return inspector::mappedNotesText (map, id, separator);
}

juce::String classicNotesText (const MidiMap& map, PieceId id)
{
    juce::StringArray notes;
    for (const auto& [key, mapped] : map)
        if (mapped == id)
            notes.add (juce::String (mapKeyNote (key)));
    return notes.joinIntoString (" ");
}

ChipFonts chipFonts (int areaWidth)
{
    const float size = juce::jlimit (14.0f, 16.0f, (float) areaWidth / 45.0f);
    return { size, studio::themeFont (size), studio::textFont (size - 1.0f) };
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Rectangle<int> chipBounds (juce::Rectangle<int> area, PieceId id, const MidiMap& map)
{
    if (area.isEmpty() || ! piece::isValid (id))
        return {};

    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto fonts = chipFonts (w);
    const auto& anchor = chipAnchors[id];

    int cw = (int) std::ceil (textWidth (fonts.name, juce::String::fromUTF8 (pieceTable[id].displayName))) +
             (int) std::ceil (textWidth (fonts.notes, mappedNotesText (map, id, "-"))) + 18;
    cw = juce::jmin (cw, juce::jmax (62, (int) ((float) w * 0.22f)), w);

    float cx = (float) x + (float) w * anchor.ax + (float) w * anchor.dx;
    const float middle = (float) x + (float) w * 0.505f;
    if (id == piece::tom1)
        cx = juce::jmin (cx, middle - (float) cw / 2.0f - 2.0f);
    else if (id == piece::tom2)
        cx = juce::jmax (cx, middle + (float) cw / 2.0f + 2.0f);

    int left = (int) cx - cw / 2;
    left = left < x ? x : juce::jmin (left, x + w - cw);

    const int ch = juce::jmin ((int) (fonts.size + 10.0f), h);
    int top = (int) ((float) h * anchor.ay + (float) y + (float) h * anchor.dy) - ch / 2;
    top = top < y ? y : juce::jmin (top, y + h - ch);

    return { left, top, cw, ch };
}

ChipText layOutChipText (juce::Rectangle<int> text, const juce::String& name, const juce::String& notesIn,
                         const ChipFonts& fonts)
{
    ChipText result { notesIn, text, {} };
    if (notesIn.isEmpty())
        return result;

    int room = juce::jmax (1, juce::jmax (text.getWidth() - 4, 1) * 45 / 100);
    if (result.notes.contains ("-") && textWidth (fonts.notes, result.notes) > (float) room)
        result.notes = result.notes.upToFirstOccurrenceOf ("-", false, false) + "+";

    room = juce::jmin ((int) std::ceil (textWidth (fonts.notes, result.notes)) + 2, room);
    const int group = juce::jmin ((int) std::ceil (textWidth (fonts.name, name)) + room + 6, text.getWidth());
    const int left = text.getX() + (text.getWidth() - group) / 2;
    room = juce::jmin (room, group);

    result.nameArea = { left, text.getY(), group - room - juce::jmin (group - room, 4), text.getHeight() };
    result.notesArea = { left + group - room, text.getY(), room, text.getHeight() };
    return result;
}

namespace
{
juce::Rectangle<float> circleOf (juce::Rectangle<int> area, PieceId id) noexcept
{
    const auto& info = pieceTable[id];
    const float d = (float) juce::jmin (area.getWidth(), area.getHeight()) * info.radius * 2.0f;
    return { (float) area.getWidth() * info.x + (float) area.getX() - d / 2.0f,
             (float) area.getHeight() * info.y + (float) area.getY() - d / 2.0f, d, d };
}
} // namespace

PieceId classicPieceAt (juce::Rectangle<int> area, juce::Point<float> point) noexcept
{
    if (area.isEmpty() || ! area.toFloat().contains (point))
        return piece::none;

    for (PieceId id = 0; id < piece::count; ++id)
    {
        const auto circle = circleOf (area, id);
        if (circle.getWidth() > 0.0f && circle.getCentre().getDistanceFrom (point) <= circle.getWidth() / 2.0f)
            return id;
    }
    return piece::none;
}
} // namespace kitview

//==============================================================================
namespace
{
const MidiMap& mapOf (const KitViewState& state)
{
    static const MidiMap none;
    return state.midiMap != nullptr ? *state.midiMap : none;
}

double hitTimeOf (const KitViewState& state, PieceId id)
{
    return state.lastHitTime != nullptr ? (*state.lastHitTime)[(size_t) id] : 0.0;
}

int hitVelocityOf (const KitViewState& state, PieceId id)
{
    return state.lastHitVelocity != nullptr ? (*state.lastHitVelocity)[(size_t) id] : 0;
}

juce::String nameOf (PieceId id)
{
    return juce::String::fromUTF8 (pieceTable[id].displayName);
}
} // namespace

KitView::KitView() = default;

KitView::KitView (ReferenceKit kit) : referenceKit (std::move (kit)) {}

void KitView::updateScaledPhoto (juce::Rectangle<int> kitViewArea)
{
    referenceKit.updateScaledPhoto (kitViewArea.getWidth(), kitViewArea.getHeight());
}

void KitView::paint (juce::Graphics& g, juce::Rectangle<int> area, const KitViewState& state) const
{
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    if (showsReference (state))
        paintReference (g, area, state);
    else
        paintClassic (g, area, state);
}

void KitView::paintReference (juce::Graphics& g, juce::Rectangle<int> area, const KitViewState& state) const
{
    using namespace kitview;
    const juce::Colour light (lightColour), glow (glowColour), amber (learnAmber);
    const PieceId sel = state.selected;
    const auto& map = mapOf (state);

    g.saveState();
    {
        juce::Path clip;
        clip.addRoundedRectangle (area.toFloat(), 8.0f);
        g.reduceClipRegion (clip);
    }

    // The common case is a plain copy of the photo already scaled to the area.
    g.setOpacity (1.0f);
    const auto& scaled = referenceKit.getScaledPhoto();
    if (scaled.isValid() && scaled.getWidth() == area.getWidth() && scaled.getHeight() == area.getHeight())
        g.drawImageAt (scaled, area.getX(), area.getY());
    else
        g.drawImage (referenceKit.getPhoto(), area.toFloat());

    if (const auto alpha = pedalOverlayAlpha (state.pedalCC4, state.pedalPosition))
        referenceKit.drawMaskOverlay (g, area, piece::pedal, light.withAlpha (*alpha));

    std::array<float, piece::count> glowLevel {};
    for (PieceId i = 0; i < piece::count; ++i)
    {
        const auto lit = hitGlow (i, hitTimeOf (state, i), hitVelocityOf (state, i), state.nowMs);
        if (lit.level > 0.0f)
            referenceKit.drawMaskOverlay (g, area, i, glow.withAlpha (lit.alpha));
        glowLevel[(size_t) i] = lit.level;
    }

    if (! state.learnActive)
        referenceKit.drawMaskOverlay (g, area, sel, light.withAlpha (0.2f));
    if (state.hovered >= 0 && state.hovered != sel)
        referenceKit.drawMaskOverlay (g, area, state.hovered, light.withAlpha (0.14f));
    if (state.learnActive)
        referenceKit.drawMaskOverlay (g, area, sel, amber.withAlpha (0.42f));

    const auto fonts = chipFonts (area.getWidth());
    for (PieceId i = 0; i < piece::count; ++i)
    {
        const auto r = chipBounds (area, i, map);
        const bool isSel = i == sel;
        const bool learnTarget = state.learnActive && isSel;
        const float corner = juce::jmin ((float) juce::jmax (r.getHeight() - 1, 0) / 2.0f, 10.0f);
        const float bw = (float) juce::jmax (r.getWidth() - 1, 0), bh = (float) juce::jmax (r.getHeight() - 1, 0);

        g.setColour (juce::Colours::black.withAlpha (0.32f));
        g.fillRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 2.0f, bw, bh, corner);

        const juce::Rectangle<float> body ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, bw, bh);
        g.setColour (juce::Colour (isSel ? 0xFF3B3B3Eu : 0xFF19191Bu).withAlpha (0.9f));
        g.fillRoundedRectangle (body, corner);

        juce::Colour outline;
        if (isSel)
            outline = light.withAlpha (0.92f);
        else if (i == state.hovered)
            outline = juce::Colour (0xFF929299u);
        else
            outline = pieceTable[i].cymbal ? juce::Colour (0xFFCC9C72u).withAlpha (0.38f)
                                           : juce::Colour (0xFF929299u).withAlpha (0.32f);
        if (glowLevel[(size_t) i] > 0.0f)
            outline = outline.interpolatedWith (glow, glowLevel[(size_t) i]);
        if (learnTarget)
            outline = amber;
        g.setColour (outline);
        g.drawRoundedRectangle (body, corner, learnTarget ? 2.0f : (isSel ? 1.3f : 1.0f));

        const juce::Rectangle<int> text (r.getX() + 4, r.getY() + 1, r.getWidth() - 8, r.getHeight() - 2);
        if (text.getWidth() <= 0 || text.getHeight() <= 0)
            continue;

        g.saveState();
        g.reduceClipRegion (text);
        const auto name = nameOf (i);
        const auto layout = layOutChipText (text, name, mappedNotesText (map, i, "-"), fonts);
        if (layout.notes.isNotEmpty())
        {
            g.setColour (amber);
            g.setFont (fonts.notes);
            g.drawFittedText (layout.notes, layout.notesArea, juce::Justification::centred, 1, 0.72f);
        }
        g.setColour (juce::Colours::white);
        g.setFont (fonts.name);
        g.drawFittedText (name, layout.nameArea, juce::Justification::centred, 1, 0.72f);
        g.restoreState();
    }

    g.restoreState();
    g.setColour (juce::Colour (0xFF363639u));
    g.drawRoundedRectangle (
        area.toFloat()
            .translated (0.5f, 0.5f)
            .withSizeKeepingCentre ((float) area.getWidth() - 1.0f, (float) area.getHeight() - 1.0f),
        8.0f, 1.0f);
}

void KitView::paintClassic (juce::Graphics& g, juce::Rectangle<int> area, const KitViewState& state) const
{
    using namespace kitview;
    const auto& map = mapOf (state);

    for (PieceId j = 0; j < piece::count; ++j)
    {
        const auto circle = circleOf (area, j);
        const float d = circle.getWidth();
        if (d <= 0.0f)
            continue;

        const double t = hitTimeOf (state, j);
        const bool hit = t > 0.0 && state.nowMs - t < 180.0;
        const juce::Colour base (hit ? 0xFFFFD0ACu : (pieceTable[j].cymbal ? 0xFF93704Au : 0xFF42454Au));

        g.setGradientFill (juce::ColourGradient (base.brighter (0.18f), circle.getX(), circle.getY(),
                                                 base.darker (0.3f), circle.getRight(), circle.getBottom(), false));
        g.fillEllipse (circle);

        const bool isSel = j == state.selected;
        juce::Colour outline;
        if (state.learnActive && isSel)
            outline = juce::Colour (learnAmber);
        else if (isSel)
            outline = juce::Colour (lightColour);
        else
            outline = hit ? juce::Colour (glowColour).brighter (0.3f) : base.brighter (0.4f);
        g.setColour (outline);
        g.drawEllipse (circle, isSel ? 3.0f : 1.5f);

        if (d > 30.0f)
        {
            g.setColour (base.darker (0.45f));
            g.drawEllipse (circle.reduced (4.0f), 1.0f);
        }

        const int s = juce::jmax (juce::roundToInt (d) - 6, 0);
        const juce::Rectangle<int> box (juce::roundToInt (circle.getX()) + 3, juce::roundToInt (circle.getY()) + 3, s,
                                        s);
        g.setColour (juce::Colours::white);
        g.setFont (studio::textFont (juce::jlimit (9.0f, 14.0f, d * 0.22f)));
        if (s < 28)
        {
            g.drawFittedText (nameOf (j), box, juce::Justification::centred, 1);
            continue;
        }

        const int upper = juce::jmin (s, s / 2 + 2);
        g.drawFittedText (nameOf (j), box.withHeight (upper), juce::Justification::centredBottom, 1);
        g.setColour (juce::Colour (learnAmber));
        g.setFont (studio::textFont (13.0f));
        g.drawFittedText (classicNotesText (map, j), box.withTrimmedTop (upper), juce::Justification::centredTop, 2);
    }
}

PieceId KitView::referencePieceAt (juce::Point<float> position, juce::Rectangle<int> area,
                                   const KitViewState& state) const
{
    const auto point = position.toInt();
    for (PieceId i = 0; i < piece::count; ++i)
        if (kitview::chipBounds (area, i, mapOf (state)).contains (point))
            return i;
    return referenceKit.maskHitTest (area, position);
}

PieceId KitView::hoveredPieceAt (juce::Point<float> position, juce::Rectangle<int> area,
                                 const KitViewState& state) const
{
    if (! showsReference (state))
        return piece::none;
    return referencePieceAt (position, area, state);
}

PieceId KitView::pieceAt (juce::Point<float> position, juce::Rectangle<int> area, const KitViewState& state) const
{
    if (area.isEmpty() || ! area.toFloat().contains (position))
        return piece::none;
    if (showsReference (state))
        return referencePieceAt (position, area, state);
    return kitview::classicPieceAt (area, position);
}
