#include "ui/KitView.h"

KitView::KitView() = default;

void KitView::updateScaledPhoto (juce::Rectangle<int> kitViewArea)
{
    if (! referenceKitAvailable || kitViewArea.isEmpty())
        return;

    if (scaledPhoto.isNull() || scaledPhoto.getWidth() != kitViewArea.getWidth() ||
        scaledPhoto.getHeight() != kitViewArea.getHeight())
        scaledPhoto =
            photo.rescaled (kitViewArea.getWidth(), kitViewArea.getHeight(), juce::Graphics::highResamplingQuality);
}

void KitView::paint (juce::Graphics& g, juce::Rectangle<int> area, const KitViewState& state) const
{
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    // Provisional classic view: one circle per piece, lit for 180 ms after a hit.
    for (PieceId id = 0; id < piece::count; ++id)
    {
        const auto& info = pieceTable[id];
        const float diameter = (float) juce::jmin (area.getWidth(), area.getHeight()) * info.radius * 2.0f;
        if (diameter <= 0.0f)
            continue;

        const float left = (float) area.getWidth() * info.x + (float) area.getX() - diameter / 2.0f;
        const float top = (float) area.getHeight() * info.y + (float) area.getY() - diameter / 2.0f;
        const double hitTime = state.lastHitTime != nullptr ? (*state.lastHitTime)[(size_t) id] : 0.0;
        const bool lit = hitTime > 0.0 && state.nowMs - hitTime < 180.0;

        g.setColour (juce::Colour (lit ? 0xFFFFD0ACu : (info.cymbal ? 0xFF93704Au : 0xFF42454Au)));
        g.fillEllipse (left, top, diameter, diameter);
        g.setColour (juce::Colour (id == state.selected ? 0xFFF7F7F7u : 0xFF929299u));
        g.drawEllipse (left, top, diameter, diameter, id == state.selected ? 3.0f : 1.5f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::jlimit (9.0f, 14.0f, diameter * 0.22f));
        g.drawFittedText (juce::String::fromUTF8 (info.displayName),
                          juce::Rectangle<float> (left, top, diameter, diameter).toNearestInt(),
                          juce::Justification::centred, 1);
    }
}

PieceId KitView::hoveredPieceAt (juce::Point<float>, juce::Rectangle<int>, const KitViewState& state) const
{
    if (! showsReference (state))
        return piece::none;
    return piece::none;
}

PieceId KitView::pieceAt (juce::Point<float> position, juce::Rectangle<int> area, const KitViewState& state) const
{
    if (! area.toFloat().contains (position) || showsReference (state))
        return piece::none;

    for (PieceId id = 0; id < piece::count; ++id)
    {
        const auto& info = pieceTable[id];
        const float radius = (float) juce::jmin (area.getWidth(), area.getHeight()) * info.radius;
        const juce::Point<float> centre ((float) area.getWidth() * info.x + (float) area.getX(),
                                         (float) area.getHeight() * info.y + (float) area.getY());
        if (radius > 0.0f && centre.getDistanceFrom (position) <= radius)
            return id;
    }
    return piece::none;
}
