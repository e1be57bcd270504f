/*
 * Checks how FitContent fits its tabs into a given size: they are laid out at a logical size and a
 * scale-only transform shrinks them to the content. Each test resizes a real component and reads
 * back the tabs' bounds and transform, so no window is needed. Sizes with an empty side must leave
 * the last layout standing.
 */
#include "app/FitContent.h"
#include "RectanglePrinter.h"

#include <gtest/gtest.h>

using tiskalon_window::FitContent;

TEST (FitContent, ScalesUniformlyBelowTheDesignSizeAndNeverEnlarges)
{
    struct Case
    {
        int w, h;
        float scale;
        int logicalW, logicalH;
    };
    // The scale is the smallest of 1, w / 1120 and h / 670, and the logical size is the real size
    // divided by it: 1000 x 670 gives 0.893 and a height of 670 / 0.893 = 750.
    const Case cases[] = {
        {1120, 670, 1.0f, 1120, 670},             // design size: unscaled
        {1600, 1000, 1.0f, 1600, 1000},           // larger: more room, not larger
        {1120, 900, 1.0f, 1120, 900},             // taller only
        {560, 335, 0.5f, 1120, 670},              // half size
        {800, 800, 800.0f / 1120.0f, 1120, 1120}, // width limits: laid out taller
        {1000, 670, 1000.0f / 1120.0f, 1120, 750},
        {1120, 400, 400.0f / 670.0f, 1876, 670}, // height limits: laid out wider
        {1, 1, 1.0f / 1120.0f, 1120, 1120},
    };

    // One content goes through all sizes, so a scale left over from the case before would show.
    FitContent content;
    for (const auto& c : cases)
    {
        content.setSize (c.w, c.h);
        const auto& tabs = content.getTabs ();
        EXPECT_EQ (tabs.getBounds (), juce::Rectangle<int> (0, 0, c.logicalW, c.logicalH)) << c.w << "x" << c.h;

        const auto t = tabs.getTransform ();
        EXPECT_FLOAT_EQ (t.mat00, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ (t.mat11, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ (t.mat01, 0.0f);
        EXPECT_FLOAT_EQ (t.mat02, 0.0f);
        EXPECT_FLOAT_EQ (t.mat12, 0.0f);

        // The scaled tabs cover the content exactly (to the pixel).
        const auto onScreen = content.getLocalArea (&tabs, tabs.getLocalBounds ());
        // Logical sides are whole numbers, so the product can miss slightly: 750 * 0.893 = 669.6
        // for 670.
        EXPECT_NEAR (onScreen.getWidth (), c.w, 1) << c.w << "x" << c.h;
        EXPECT_NEAR (onScreen.getHeight (), c.h, 1) << c.w << "x" << c.h;
    }
}

TEST (FitContent, AnEmptySideLeavesTheLayoutAlone)
{
    FitContent content;
    // Half size gives scale 0.5, which a reset to the unscaled layout could not match.
    content.setSize (560, 335);
    const auto bounds = content.getTabs ().getBounds ();
    const auto transform = content.getTabs ().getTransform ();

    for (auto [w, h] : {std::pair{0, 670}, {1120, 0}, {0, 0}})
    {
        content.setSize (w, h);
        EXPECT_EQ (content.getTabs ().getBounds (), bounds) << w << "x" << h;
        EXPECT_FLOAT_EQ (content.getTabs ().getTransform ().mat00, transform.mat00) << w << "x" << h;
    }
}

TEST (FitContent, HoldsTheTabsAsItsOnlyChild)
{
    FitContent content;
    ASSERT_EQ (content.getNumChildComponents (), 1);
    EXPECT_EQ (content.getChildComponent (0), &content.getTabs ());
    EXPECT_TRUE (content.getTabs ().isVisible ());
}
