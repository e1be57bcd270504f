#include "app/StudioTabs.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

namespace
{
class PaintFixture : public ::testing::Test
{
protected:
    PaintFixture ()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        juce::Typeface::clearTypefaceCache ();
    }
    ~PaintFixture () override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    studio::Theme theme;
};

juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB ();
}

/** Pixels in the area that differ from the given colour. */
int pixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    int count = 0;
    for (int y = area.getY (); y < area.getBottom (); ++y)
        for (int x = area.getX (); x < area.getRight (); ++x)
            count += argbAt (image, x, y) != argb ? 1 : 0;
    return count;
}
} // namespace

TEST_F (PaintFixture, TopBarPaintsHeaderStripsRuleLogoAndWordMark)
{
    StudioTabs tabs;
    tabs.setSize (1120, 670);
    const auto image = tabs.createComponentSnapshot (tabs.getLocalBounds (), true, 1.0f);

    // Header, page background and the rule under the header.
    EXPECT_EQ (argbAt (image, 300, 45), 0xFF202022u);
    EXPECT_EQ (argbAt (image, 5, 300), 0xFF1B1B1Du); // the play page's margin, beside its cards
    for (int x : {0, 300, 1119})
        EXPECT_EQ (argbAt (image, x, 49), 0xFF2B2B2Eu) << x;

    // Tab strip and MIDI chip wells, between their controls.
    const auto strip = tabs.getTabStripArea ();
    EXPECT_EQ (argbAt (image, strip.getX () + 50, 10), 0xFF111113u);
    EXPECT_EQ (argbAt (image, strip.getX () + 50, 8), 0xFF363639u); // top outline row
    const auto chip = tabs.getMidiChipArea ();
    EXPECT_EQ (argbAt (image, chip.getX () + 4, 25), 0xFF111113u);

    // The logo fills its 36 x 36 square with its own colours.
    const auto brand = tabs.getBrandArea ();
    const juce::Rectangle<int> logoSquare (brand.getX (), brand.getY () + (brand.getHeight () - 36) / 2, 36, 36);
    EXPECT_GT (pixelsUnlike (image, logoSquare, 0xFF202022u), 36 * 36 / 2);

    // "Tiskalon" in near-white and "Studio" in grey, right of the logo.
    int white = 0, grey = 0;
    for (int y = brand.getY (); y < brand.getBottom (); ++y)
    {
        for (int x = brand.getX () + 46; x < brand.getRight (); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            white += c.getARGB () == 0xFFF2F2F3u ? 1 : 0;
            grey += c.getARGB () == 0xFFBCBCC2u ? 1 : 0;
        }
    }
    EXPECT_GT (white, 60);
    EXPECT_GT (grey, 30);
}

