#include "app/WindowPlacement.h"

namespace tiskalon_window
{
juce::BorderSize<int> frameOrFallback (const juce::ComponentPeer::OptionalBorderSize& reported)
{
    if (reported && (*reported).getTop () > 0)
        return *reported;
    return {48, 12, 12, 12};
}

MainWindowPlacement placeMainWindow (juce::Rectangle<int> userArea, juce::BorderSize<int> frame)
{
    // Never negative: a work area smaller than the frame leaves an empty client area.
    const int availableWidth =
        juce::jmax (juce::jmax (userArea.getWidth () - 20, 0) - frame.getLeft () - frame.getRight (), 0);
    const int availableHeight =
        juce::jmax (juce::jmax (userArea.getHeight () - 20, 0) - frame.getTop () - frame.getBottom (), 0);
    const int w = juce::jmin (availableWidth, 1360);
    const int h = juce::jmin (availableHeight, 780);

    MainWindowPlacement placement;
    placement.minimumWidth = juce::jmin (availableWidth, 850);
    placement.minimumHeight = juce::jmin (availableHeight, 540);
    placement.bounds = {userArea.getX () + frame.getLeft () + (availableWidth - w) / 2 + 10,
                        userArea.getY () + frame.getTop () + (availableHeight - h) / 2 + 10, w, h};
    return placement;
}

double contentScale (int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0.0;
    return juce::jmin ((double)width / designWidth, (double)height / designHeight, 1.0);
}
} // namespace tiskalon_window
