#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The frame shared by the play page's tool windows (cymbals, effects, mixer, audio):
    the system's title bar with only a close button, the page background, desktop scale
    1.0, closed also by Escape, the content owned and the window centred at its size.

    Closing only hides the window (after onClose, if given): the page keeps it and shows
    it again on the next open. */
class ToolWindow : public juce::DialogWindow
{
public:
    /** Takes ownership of content and shows the window at the content's size. */
    ToolWindow (const juce::String& title, juce::Component* content, std::function<void()> onClose = {});

    void closeButtonPressed() override;
    /** Escape closes exactly as the close button does, close callback included. */
    bool escapeKeyPressed() override;
    /** The content hides and shows with the window, so that its timers stop while closed. */
    void visibilityChanged() override;

private:
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolWindow)
};
