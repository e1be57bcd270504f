#pragma once

#include "core/PieceModel.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <utility>
#include <vector>

/** The reference kit: the embedded photo of a drum kit and one mask per piece, whose
    alpha covers that piece in the photo. Decoded once; the scaled copies for the
    current kit view size are kept so that painting never rescales. Message thread. */
class ReferenceKit
{
public:
    using Masks = std::array<juce::Image, piece::count>;

    /** Decodes the embedded photo and masks. */
    ReferenceKit();
    /** Takes given images (tests, other artwork); the same availability rule applies. */
    ReferenceKit (juce::Image photo, Masks masks);

    /** The photo is valid and every mask is valid, not empty and has the photo's
        proportions (mask width x photo height = mask height x photo width). */
    static bool imagesAreUsable (const juce::Image& photo, const Masks& masks);

    bool isAvailable() const noexcept { return available; }
    const juce::Image& getPhoto() const noexcept { return photo; }

    /** The piece whose mask is most opaque at the point (alpha 96 or more counts; on equal
        alpha the lower PieceId wins), -1 when unavailable, the area is empty or the point
        lies outside [x, x + width) x [y, y + height). */
    PieceId maskHitTest (juce::Rectangle<int> area, juce::Point<float> point) const;

    /** Rebuilds the scaled photo when the size differs from the cached one. */
    void updateScaledPhoto (int width, int height);
    const juce::Image& getScaledPhoto() const noexcept { return scaledPhoto; }

    /** Fills the piece's mask, stretched over the area, with the colour (its alpha
        included). Uses a copy of the mask already scaled to the area's size, made on
        first use at that size. Leaves the graphics' opacity at 1. */
    void drawMaskOverlay (juce::Graphics& g, juce::Rectangle<int> area, PieceId id, juce::Colour colour) const;

private:
    juce::Image photo;
    Masks masks; // single-channel: the masks' alpha
    bool available = false;

    juce::Image scaledPhoto;

    // A scaled mask keeps only the box around its piece, so an overlay touches only
    // the piece's pixels and not the whole area. The overlays come in a few colours,
    // each at many alphas, so each colour is kept as a ready image of the piece to be
    // drawn at the overlay's opacity: a plain blend, where filling the alpha channel
    // would build an edge table from the mask at every paint.
    struct ScaledMask
    {
        juce::Image alpha; // empty when the piece has no pixel at this size
        juce::Point<int> offset;
        bool made = false;
        std::vector<std::pair<juce::uint32, juce::Image>> tinted; // opaque colour -> ARGB image
    };
    mutable std::array<ScaledMask, piece::count> scaledMasks;
    mutable int scaledMaskWidth = 0, scaledMaskHeight = 0;
};
