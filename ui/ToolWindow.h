#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The frame shared by the play page's tool windows (cymbals, effects, mixer, audio):
    the system's title bar with only a close button, the page background, desktop scale
    1.0, closed also by Escape, the content owned and the window centred at its size.

    Closing only hides the window (after onClose, if given): the page keeps it and shows
    it again on the next open. Each time it is shown it has its content's own size again,
    whatever size the window was given meanwhile (a window manager that applied a stale
    size, say), and it comes back to the middle of the screen if it is not wholly on it. */
class ToolWindow : public juce::DialogWindow
{
public:
    /** Content whose own size is not the one it had when the window was built (the
        audio window's grows with what the driver shows). */
    struct SizedContent
    {
        virtual ~SizedContent() = default;
        virtual juce::Point<int> ownSize() const = 0;
    };

    /** Takes ownership of content and shows the window at the content's size. */
    ToolWindow (const juce::String& title, juce::Component* content, std::function<void()> onClose = {});

    void closeButtonPressed() override;
    /** Escape closes exactly as the close button does, close callback included. */
    bool escapeKeyPressed() override;
    /** The content hides and shows with the window, so that its timers stop while closed;
        shown, the window takes its content's own size and a place on the screen. */
    void visibilityChanged() override;

    /** Where a window of the given bounds is shown: where it is if the work area holds
        it whole, else in the middle of the work area. */
    static juce::Rectangle<int> placement (juce::Rectangle<int> bounds, juce::Rectangle<int> userArea);

private:
    juce::Point<int> contentOwnSize() const;

    std::function<void()> onClose;
    juce::Point<int> builtSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolWindow)
};
