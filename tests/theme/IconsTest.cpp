/*
 * Draws the named icons into transparent off-screen images and judges them by the alpha of single
 * pixels. The table of cases holds points in a 12 x 12 design space; render paints one icon with a
 * border around it, and alphaAt maps a design point to the pixel that covers it. The remaining
 * tests compare whole images, or look at the graphics state and at the shape pointers that
 * iconShape returns.
 */
#include "theme/Icons.h"

#include <gtest/gtest.h>

namespace
{
using P = juce::Point<float>;

// One icon variant with its probe points. The points are in design units, so one list serves each
// tested size.
struct IconCase
{
    const char* name;
    // Passed on to drawIcon. For "play" it selects the pause bars, which is why that name has two
    // rows whose points disagree: (8, 2.5) is outside the triangle but (8, 9.5) is inside a bar.
    bool alternate;
    std::vector<P> inside;  // design-space points on the shape
    std::vector<P> outside; // at least one design unit clear of any ink
};

// Points picked from the geometry of each icon in its 12 x 12 design space.
const std::vector<IconCase>& iconCases ()
{
    // Built on the first call and then shared by reference. At the smallest size, 11 px, one pixel
    // spans 12 / 11 = 1.09 design units, so a point picked too near an edge can land on a
    // half-covered pixel and fail.
    static const std::vector<IconCase> cases = {
        {"play", false, {{5, 6}, {4, 3}, {4, 9}}, {{1, 6}, {8, 10}, {8, 2.5f}}},
        {"play", true, {{4, 6}, {8, 6}, {4, 2.5f}, {8, 9.5f}}, {{6, 6}, {1, 6}, {10.5f, 6}}},
        {"stop", false, {{6, 6}, {3.6f, 3.6f}, {8.4f, 8.4f}}, {{0.5f, 6}, {11.5f, 11.5f}}},
        {"file", false, {{3, 6}, {10, 8}, {6.5f, 6.2f}, {6.5f, 8.4f}, {6, 11}, {7.5f, 2.5f}}, {{0.5f, 6}, {11.9f, 1}}},
        {"folder", false, {{1, 6}, {11, 7}, {6, 10}, {8, 4}, {2.5f, 2}}, {{6, 7}, {8, 1.5f}}},
        {"sound", false, {{3, 6}, {6, 6}, {9.25f, 6}, {11.25f, 6}}, {{3, 1}, {3, 11}}},
        {"mix", false, {{10, 2.5f}, {2, 6}, {6, 9.5f}, {4, 1.4f}, {8, 6.9f}, {4, 10.6f}}, {{2, 4.25f}, {10, 7.75f}}},
        {"options", false, {{10, 2.5f}, {8, 6.9f}}, {{2, 4.25f}}},
        {"fx", false, {{2.4f, 9}, {5, 5}, {7.6f, 2}, {10.2f, 7}}, {{2.4f, 5}, {10.2f, 3}}},
        {"kit", false, {{6, 1.4f}, {10.6f, 6}, {6, 3.7f}, {8.3f, 6}}, {{6, 6}, {0.3f, 0.3f}}},
        {"cymbal", false, {{6, 6}, {6, 1.4f}, {6, 3.6f}}, {{0.3f, 0.3f}, {11.7f, 11.7f}}},
        {"preset", false, {{3, 6}, {9, 6}, {6, 1.5f}, {4.5f, 9.25f}}, {{6, 5}, {6, 10.3f}}},
        {"loop", false, {{6, 2.5f}, {2, 3.5f}, {6, 9.5f}, {10, 8.5f}}, {{6, 6}, {11, 5.5f}, {1, 6}}},
        {"prev", false, {{2.1f, 6}, {7, 6}, {8.5f, 3}}, {{2.1f, 0.8f}, {10.6f, 6}}},
        {"next", false, {{9.9f, 6}, {5, 6}, {3.5f, 3}}, {{1.6f, 6}, {9.9f, 0.8f}}},
        {"star", false, {{6, 1}, {7.35f, 4.14f}}, {{6, 6}, {1, 1}}},
        {"search", false, {{5, 1.7f}, {1.7f, 5}, {9, 9}}, {{5, 5}, {10.5f, 2}, {2, 10.5f}}},
        {"refresh", false, {{6, 10.2f}, {1.8f, 6}, {10.2f, 6}, {9, 3.2f}}, {{6, 6}, {6, 1.8f}}},
        {"midi", false, {{1, 6}, {11, 6}, {6, 10}, {4, 8}}, {{0, 0}, {12, 12}}},
    };
    return cases;
}

// Must stay above 1: the spill check allows one pixel of smoothing around the box and needs
// further pixels beyond it to inspect.
constexpr int margin = 4; // the box sits this far inside the image

juce::Image render (const juce::String& name, bool alternate, float size)
{
    // The cast drops fractions, so sizes are expected to be whole pixels. Size 11 gives an image
    // of 11 + 2 * 4 = 19 px a side.
    const int extent = (int)size + 2 * margin;
    juce::Image image (juce::Image::ARGB, extent, extent, true);
    juce::Graphics g (image);
    studio::drawIcon (g, name, {(float)margin, (float)margin, size, size}, juce::Colours::white, alternate);
    return image;
}

// Takes the pixel containing the design point. For (6, 6) at size 11 the scale is 0.9167, so 4 +
// 5.5 = 9.5 falls in pixel 9; at size 24 it is 4 + 12 = 16. The size must be the one given to
// render.
int alphaAt (const juce::Image& image, P design, float size)
{
    const float s = size / 12.0f;
    // Floor picks the covering pixel, where rounding could move to a neighbour. The clamp keeps a
    // point far outside the box within the image.
    const int x = juce::jlimit (0, image.getWidth () - 1, (int)std::floor ((float)margin + design.x * s));
    const int y = juce::jlimit (0, image.getHeight () - 1, (int)std::floor ((float)margin + design.y * s));
    return image.getPixelAt (x, y).getAlpha ();
}
} // namespace

TEST (Icons, ShapesMatchTheirGeometryAtEverySize)
{
    for (const float size : {11.0f, 12.0f, 24.0f})
        for (const auto& c : iconCases ())
        {
            // Drawn in opaque white on a transparent image, so alpha is the coverage. The limits
            // of 100 and 40 out of 255 leave a band between ink and background for smoothed edges.
            const auto image = render (c.name, c.alternate, size);
            for (auto p : c.inside)
                EXPECT_GE (alphaAt (image, p, size), 100)
                    << c.name << (c.alternate ? " (alt)" : "") << " at " << size << " px, inside " << p.toString ();
            for (auto p : c.outside)
                EXPECT_LE (alphaAt (image, p, size), 40)
                    << c.name << (c.alternate ? " (alt)" : "") << " at " << size << " px, outside " << p.toString ();

            // Nothing spills out of the box beyond one pixel of smoothing.
            const auto box = juce::Rectangle<int> (margin, margin, (int)size, (int)size).expanded (1);
            // Each comparison adds 0 or 1, so this counts the inked pixels outside the enlarged
            // box.
            int spilled = 0;
            for (int y = 0; y < image.getHeight (); ++y)
                for (int x = 0; x < image.getWidth (); ++x)
                    spilled += !box.contains (x, y) && image.getPixelAt (x, y).getAlpha () > 0;
            EXPECT_EQ (spilled, 0) << c.name << " at " << size << " px";
        }
}

TEST (Icons, EveryNameDrawsAndTheColourIsTheOnlyColour)
{
    for (const char* name : {"play", "stop", "file", "folder", "sound", "mix", "options", "fx", "kit", "cymbal",
                             "preset", "loop", "prev", "next", "star", "search", "refresh", "midi"})
    {
        // Fatal, so a name that is not recognised ends the test before anything is drawn with it.
        ASSERT_TRUE (studio::isIconName (name)) << name;
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        {
            // The inner scope ends the graphics context before the pixels are read.
            juce::Graphics g (image);
            studio::drawIcon (g, name, {0.0f, 0.0f, 24.0f, 24.0f}, juce::Colour (0xFFCC9C72));
        }
        int inked = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const auto px = image.getPixelAt (x, y);
                // Only fully covered pixels can be compared exactly; smoothed ones carry the
                // colour with partial alpha and its rounding.
                if (px.getAlpha () == 255)
                {
                    ++inked;
                    EXPECT_EQ (px.getARGB (), 0xFFCC9C72u) << name;
                }
            }
        // Without this minimum an icon that drew nothing would pass, since the colour check above
        // would never run.
        EXPECT_GT (inked, 20) << name;
    }
}

TEST (Icons, PlayAlternateIsExactlyTheTwoPauseBars)
{
    // The expected picture, drawn by hand in design units. Scaling by 2 maps 12 units to 24 px, so
    // the bars span x 6 to 10 and 14 to 18, both from y 4 to 20.
    juce::Image bars (juce::Image::ARGB, 24, 24, true);
    {
        juce::Graphics g (bars);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (3.0f, 2.0f, 2.0f, 8.0f, 0.6f);
        g.fillRoundedRectangle (7.0f, 2.0f, 2.0f, 8.0f, 0.6f);
    }
    juce::Image pause (juce::Image::ARGB, 24, 24, true), play (juce::Image::ARGB, 24, 24, true);
    {
        juce::Graphics g (pause);
        studio::drawIcon (g, "play", {0.0f, 0.0f, 24.0f, 24.0f}, juce::Colours::white, true);
        juce::Graphics g2 (play);
        studio::drawIcon (g2, "play", {0.0f, 0.0f, 24.0f, 24.0f}, juce::Colours::white, false);
    }
    int differFromBars = 0, differFromPlay = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
        {
            // A difference of up to 8 alpha levels is tolerated, as the two drawing routes may
            // round edge coverage differently.
            differFromBars += std::abs (pause.getPixelAt (x, y).getAlpha () - bars.getPixelAt (x, y).getAlpha ()) > 8;
            differFromPlay += pause.getPixelAt (x, y) != play.getPixelAt (x, y);
        }
    EXPECT_EQ (differFromBars, 0);
    // Guards against the flag being ignored, which would give two equal images.
    EXPECT_GT (differFromPlay, 50);

    // The flag means nothing to other icons.
    EXPECT_EQ (studio::iconShape ("stop", true), studio::iconShape ("stop", false));
}

TEST (Icons, UnknownNamesAndEmptyBoxesDrawNothingAndKeepTheGraphicsState)
{
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    // Red and the 18 x 18 clip are the state that drawIcon has to leave untouched.
    g.setColour (juce::Colours::red);
    g.reduceClipRegion (0, 0, 18, 18);
    const auto clip = g.getClipBounds ();

    // Names must match exactly: wrong case, an empty name and a component ID with its prefix all
    // count as unknown. The last two rows use a valid name with a zero width and a negative
    // height.
    const std::pair<const char*, juce::Rectangle<float>> cases[] = {
        {"nope", {0, 0, 12, 12}},  {"Play", {0, 0, 12, 12}},   {"", {0, 0, 12, 12}}, {"ui-icon-play", {0, 0, 12, 12}},
        {"play", {0, 0, 0, 12}},   {"play", {0, 0, 12, -1}},
    };
    for (const auto& [name, box] : cases)
        studio::drawIcon (g, name, box, juce::Colours::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha (), 0);

    // A drawn icon restores the state too: colour, clip and transform as before.
    studio::drawIcon (g, "stop", {0, 0, 12, 12}, juce::Colours::white);
    EXPECT_EQ (g.getClipBounds (), clip);
    // The square covers pixels 14 and 15, outside the 12 x 12 icon box but inside the clip. A
    // leftover colour, transform or narrower clip would keep (15, 15) from being red.
    g.fillRect (14, 14, 2, 2);
    EXPECT_EQ (image.getPixelAt (15, 15).getARGB (), juce::Colours::red.getARGB ());
    EXPECT_EQ (image.getPixelAt (6, 6).getARGB (), juce::Colours::white.getARGB ());
}

TEST (Icons, ShapesAreBuiltOnce)
{
    // Compares addresses, not contents: the second request must return the very same shape object.
    // An unknown name gives null, so callers have to check the result.
    const auto* first = studio::iconShape ("refresh");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (studio::iconShape ("refresh"), first);
    EXPECT_EQ (studio::iconShape ("unknown"), nullptr);
}
