#include "app/WindowPlacement.h"
#include "RectanglePrinter.h"

#include <gtest/gtest.h>

using namespace tiskalon_window;

TEST (WindowPlacement, FrameFallsBackWhenThePeerReportsNoTop)
{
    const juce::BorderSize<int> fallback (48, 12, 12, 12);
    EXPECT_EQ (frameOrFallback ({}), fallback);
    EXPECT_EQ (frameOrFallback (juce::ComponentPeer::OptionalBorderSize (juce::BorderSize<int> (0, 4, 4, 4))),
               fallback);

    const juce::BorderSize<int> reported (30, 2, 3, 4);
    EXPECT_EQ (frameOrFallback (juce::ComponentPeer::OptionalBorderSize (reported)), reported);
}

TEST (WindowPlacement, CentresInTheWorkAreaWithMarginsAndLimits)
{
    struct Case
    {
        juce::Rectangle<int> userArea;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> bounds;
        int minW, minH;
    };
    const juce::BorderSize<int> typical (48, 12, 12, 12);
    const Case cases[] = {
        // Large screen: the client area stops at 1360 x 780 and is centred.
        // W = 1900 - 24 = 1876, H = 1030 - 60 = 970.
        {{0, 0, 1920, 1050}, typical, {12 + (1876 - 1360) / 2 + 10, 48 + (970 - 780) / 2 + 10, 1360, 780}, 850, 540},
        // Offset work area (task bar on the left or top).
        {{100, 40, 1920, 1050}, typical, {100 + 12 + 258 + 10, 40 + 48 + 95 + 10, 1360, 780}, 850, 540},
        // Small screen: the client fills what is left and the minimum shrinks with it.
        // W = 780 - 24 = 756, H = 580 - 60 = 520.
        {{0, 0, 800, 600}, typical, {12 + 10, 48 + 10, 756, 520}, 756, 520},
        // A reported frame replaces the typical one.
        {{0, 0, 1366, 728}, juce::BorderSize<int> (30, 1, 1, 1), {1 + 0 + 10, 30 + 0 + 10, 1344, 677}, 850, 540},
        // A work area smaller than the frame leaves an empty client area, never a negative one.
        {{0, 0, 10, 10}, typical, {12 + 10, 48 + 10, 0, 0}, 0, 0},
        {{0, 0, 40, 2000}, typical, {12 + 10, 48 + (1920 - 780) / 2 + 10, 0, 780}, 0, 540},
    };

    for (const auto& c : cases)
    {
        const auto p = placeMainWindow (c.userArea, c.frame);
        EXPECT_EQ (p.bounds, c.bounds) << c.userArea.toString ();
        EXPECT_EQ (p.minimumWidth, c.minW) << c.userArea.toString ();
        EXPECT_EQ (p.minimumHeight, c.minH) << c.userArea.toString ();
    }
}
