#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace presets
{
/** The "Presets" menu: ids 1..6 with the preset names, a separator, then the three file actions. */
juce::PopupMenu createPresetsMenu();
} // namespace presets
