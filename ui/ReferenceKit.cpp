/*
 * Answers which drum of the kit photo lies under a point, and paints a drum's shape in a colour.
 * The constructor checks the images once and keeps the masks as alpha only; when the check fails,
 * hit tests and painting return early. Hit tests read the full-size masks, so they need no earlier
 * call and no scaled copy. Painting goes through a cache for one area size: a mask is scaled and
 * cropped at its first use, then tinted once for each colour. The scaled photo has a separate
 * cache, which the owner must refresh before drawing it.
 */
#include "ui/ReferenceKit.h"

#include "BinaryData.h"

#include <algorithm>
#include <iterator>

namespace
{
/** The smallest box holding every pixel of a single-channel image that is not transparent. */
juce::Rectangle<int> coveredBounds (const juce::Image& image)
{
    // BitmapData takes a non-const image even for reading.
    const juce::Image::BitmapData data (const_cast<juce::Image&> (image), juce::Image::BitmapData::readOnly);
    // The edges start inside out, so the first covered pixel sets all four. A right edge still at
    // -1 after the scan means that no pixel was covered.
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const juce::uint8* line = data.getLinePointer (y);
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (line[x * data.pixelStride] != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                // Rows are visited downwards, so the latest covered row is the lowest and needs no
                // comparison.
                bottom = y;
            }
        }
    }
    // The scan's edges are inclusive while a Rectangle's right and bottom are exclusive, hence the
    // + 1: covered columns 3 to 5 give left 3, right 6, width 3.
    return right < 0 ? juce::Rectangle<int>()
                     : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

juce::Image decode (const char* data, int size)
{
    // Data that can't be decoded gives a null image, which imagesAreUsable then rejects.
    return juce::ImageCache::getFromMemory (data, size);
}

ReferenceKit::Masks embeddedMasks()
{
    // PieceId order.
    return { decode (BinaryData::kitmaskcrash1_png, BinaryData::kitmaskcrash1_pngSize),
             decode (BinaryData::kitmaskcrash2_png, BinaryData::kitmaskcrash2_pngSize),
             decode (BinaryData::kitmaskhihat_png, BinaryData::kitmaskhihat_pngSize),
             decode (BinaryData::kitmaskride_png, BinaryData::kitmaskride_pngSize),
             decode (BinaryData::kitmasktom1_png, BinaryData::kitmasktom1_pngSize),
             decode (BinaryData::kitmasktom2_png, BinaryData::kitmasktom2_pngSize),
             decode (BinaryData::kitmasksnare_png, BinaryData::kitmasksnare_pngSize),
             decode (BinaryData::kitmasktom3_png, BinaryData::kitmasktom3_pngSize),
             decode (BinaryData::kitmaskkick_png, BinaryData::kitmaskkick_pngSize),
             decode (BinaryData::kitmaskpedal_png, BinaryData::kitmaskpedal_pngSize) };
}
} // namespace

ReferenceKit::ReferenceKit()
    : ReferenceKit (decode (BinaryData::kitphoto_jpg, BinaryData::kitphoto_jpgSize), embeddedMasks())
{
}

ReferenceKit::ReferenceKit (juce::Image photoToUse, Masks masksToUse) : photo (std::move (photoToUse))
{
    // The incoming masks are tested, not the members. On failure the members stay null images, so
    // code that reads them must check available first.
    available = imagesAreUsable (photo, masksToUse);
    if (! available)
        return;

    // Only the alpha matters, for hit tests and for filling with a colour; keeping just
    // that channel makes both cheaper. The cache's images are shared, so convert copies.
    for (size_t i = 0; i < masks.size(); ++i)
        masks[i] = masksToUse[i].convertedToFormat (juce::Image::SingleChannel);
}

bool ReferenceKit::imagesAreUsable (const juce::Image& photo, const Masks& masks)
{
    if (! photo.isValid() || photo.getWidth() <= 0 || photo.getHeight() <= 0)
        return false;

    // Cross-multiplying compares the proportions exactly, where dividing would round. A 1600 x 900
    // photo accepts an 800 x 450 mask, as 800 * 900 = 450 * 1600 = 720000. The 64-bit products
    // can't overflow on large images.
    for (const auto& mask : masks)
        if (! mask.isValid() || mask.getWidth() <= 0 || mask.getHeight() <= 0 ||
            (juce::int64) mask.getWidth() * photo.getHeight() != (juce::int64) mask.getHeight() * photo.getWidth())
            return false;

    return true;
}

PieceId ReferenceKit::maskHitTest (juce::Rectangle<int> area, juce::Point<float> point) const
{
    if (! available || area.isEmpty())
        return piece::none;

    const float x = (float) area.getX(), y = (float) area.getY();
    const float w = (float) area.getWidth(), h = (float) area.getHeight();
    // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison,
    // also counts as outside.
    if (! (point.x >= x && point.x < x + w && point.y >= y && point.y < y + h))
        return piece::none;

    // Together with the strict > below, starting at 95 makes 96 the lowest alpha that counts and
    // leaves a tie with the earlier piece.
    int bestAlpha = 95;
    PieceId result = piece::none;

    for (PieceId i = 0; i < piece::count; ++i)
    {
        const auto& mask = masks[(size_t) i];
        // Scales the position within the area to a mask column: with a 400 wide mask and an area
        // at x 100, width 200, point 150 gives 400 * 50 / 200 = 100. The limit keeps float
        // rounding at the far edge from reaching one column too many.
        const int column = juce::jlimit (0, mask.getWidth() - 1, (int) ((float) mask.getWidth() * (point.x - x) / w));
        const int row = juce::jlimit (0, mask.getHeight() - 1, (int) ((float) mask.getHeight() * (point.y - y) / h));

        const juce::Image::BitmapData data (const_cast<juce::Image&> (mask), column, row, 1, 1,
                                            juce::Image::BitmapData::readOnly);
        const int alpha = *data.getPixelPointer (0, 0);
        if (alpha > bestAlpha)
        {
            result = i;
            bestAlpha = alpha;
        }
    }
    return result;
}

void ReferenceKit::updateScaledPhoto (int width, int height)
{
    if (! available || width <= 0 || height <= 0)
        return;

    // Scaling starts from the full-size photo each time, so repeated resizing doesn't add up
    // losses.
    if (scaledPhoto.isNull() || scaledPhoto.getWidth() != width || scaledPhoto.getHeight() != height)
        scaledPhoto = photo.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

void ReferenceKit::drawMaskOverlay (juce::Graphics& g, juce::Rectangle<int> area, PieceId id, juce::Colour colour) const
{
    if (! available || ! piece::isValid (id) || area.isEmpty())
        return;

    // One size is held for the whole cache, so a change in either dimension drops the scaled masks
    // and their tints together. Moving the area keeps them, because the offsets are relative to
    // its corner.
    if (scaledMaskWidth != area.getWidth() || scaledMaskHeight != area.getHeight())
    {
        scaledMasks = {};
        scaledMaskWidth = area.getWidth();
        scaledMaskHeight = area.getHeight();
    }

    auto& scaled = scaledMasks[(size_t) id];
    if (! scaled.made)
    {
        const auto full =
            masks[(size_t) id].rescaled (scaledMaskWidth, scaledMaskHeight, juce::Graphics::highResamplingQuality);
        const auto box = coveredBounds (full);
        // A clipped image still refers to the pixels of the full one; the copy lets the full-size
        // buffer go.
        scaled.alpha = box.isEmpty() ? juce::Image() : full.getClippedImage (box).createCopy();
        scaled.offset = box.getPosition();
        // Set for an empty result too, so a piece with no pixel at this size isn't rescaled at
        // each paint.
        scaled.made = true;
    }

    if (scaled.alpha.isValid())
    {
        // The key ignores alpha: 0x80ff0000 and 0x40ff0000 both look up 0xffff0000 and share one
        // tinted image.
        const auto opaque = colour.withAlpha ((juce::uint8) 255).getARGB();
        auto found = std::find_if (scaled.tinted.begin(), scaled.tinted.end(),
                                   [opaque] (const auto& entry) { return entry.first == opaque; });
        if (found == scaled.tinted.end())
        {
            juce::Image tinted (juce::Image::ARGB, scaled.alpha.getWidth(), scaled.alpha.getHeight(), true);
            {
                // The inner scope ends the Graphics, and with it the drawing, before the image is
                // stored.
                juce::Graphics tg (tinted);
                tg.setColour (juce::Colour (opaque));
                tg.drawImageAt (scaled.alpha, 0, 0, true);
            }
            scaled.tinted.emplace_back (opaque, tinted);
            // emplace_back may move the vector's storage, so the iterator is taken afresh.
            found = std::prev (scaled.tinted.end());
        }

        g.setOpacity (colour.getFloatAlpha());
        g.drawImageAt (found->second, area.getX() + scaled.offset.x, area.getY() + scaled.offset.y);
    }
    g.setOpacity (1.0f);
}
