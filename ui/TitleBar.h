#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tiskalon_window
{
/** Dark native title bar (caption 0xFF202022, text 0xFFF2F2F3) for a window already on
    the desktop: on Windows, unless high-contrast mode is on; elsewhere the system's
    colours stay. Used by the main window and the tool windows. */
void colourTitleBar (juce::Component& window);
} // namespace tiskalon_window
