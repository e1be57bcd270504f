#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

/** Cutting the controls' actions off before their owner is torn down.

    The framework still notifies while it destroys controls: a slider held under the mouse
    sends its drag end from its own destructor, and a text box being edited commits its text
    when it loses the focus to a parent that is going away. By then the page or panel that
    owns the control is half destroyed, so every page and panel calls disconnect first in its
    destructor, before anything of it is gone. Message thread only. */
namespace controlcallbacks
{
/** Clears the action callbacks (onClick, onStateChange, onChange, onValueChange,
    onDragStart, onDragEnd and the text callbacks of labels and text editors) of root and of
    every component inside it. Value-text conversions stay: they act on the slider alone. */
void disconnect (juce::Component& root);

/** The same for several trees, such as controls that sit in another component's bar. */
void disconnect (std::initializer_list<juce::Component*> roots);
} // namespace controlcallbacks
