#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tiskalon_window
{
/** The design size of the window content, in logical pixels. */
inline constexpr int designWidth = 1120;
inline constexpr int designHeight = 670;

/** Where the main window goes and how small it may become. */
struct MainWindowPlacement
{
    juce::Rectangle<int> bounds; // client area, screen coordinates
    int minimumWidth = 0;
    int minimumHeight = 0;
};

/** The frame the peer reports when it reports one with a top edge, else a
    typical frame (the window manager may not have told us yet). */
juce::BorderSize<int> frameOrFallback (const juce::ComponentPeer::OptionalBorderSize& reported);

/** Centres the window in the work area with at least 10 px of margin, at most
    1360 x 780 of client area, and lets it shrink to 850 x 540 (or to what the
    work area leaves when that is smaller). A work area that leaves no room at
    all gives an empty client area. */
MainWindowPlacement placeMainWindow (juce::Rectangle<int> userArea, juce::BorderSize<int> frame);

/** The uniform content scale for a client area: never above 1, so the interface
    is never enlarged; 0 when either side is not positive. */
double contentScale (int width, int height);
} // namespace tiskalon_window
