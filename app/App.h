#pragma once

#include "app/RepaintFallback.h"
#include "theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: owns the theme, the main window and the tooltip
    window. Everything runs on the message thread. */
class App : public juce::JUCEApplication
{
public:
    App () = default;

    const juce::String getApplicationName () override { return "Tiskalon Studio"; }
    const juce::String getApplicationVersion () override { return "0.8.9"; }

    void initialise (const juce::String& commandLine) override;
    void shutdown () override;

    /** The single main window; its close button quits the program. */
    class Window : public juce::DocumentWindow
    {
    public:
        Window ();
        void closeButtonPressed () override;

    private:
        void placeOnScreen ();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

private:
    // The theme is declared first so that it outlives the windows.
    studio::Theme theme;
    std::unique_ptr<Window> mainWindow;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<RepaintFallback> repaintFallback;
};
