#include "app/App.h"

#include "app/DisplayCheck.h"
#include "ui/FrameworkTexts.h"

#include "app/FitContent.h"
#include "app/WindowPlacement.h"
#include "core/SettingsWriter.h"
#include "ui/TitleBar.h"

#include <cstdlib>
#include <iostream>

App::Window::Window ()
    : juce::DocumentWindow ("Tiskalon Studio", juce::Colour (studio::palette::windowBackground),
                            juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);

    // Building the content builds the play page, which loads every setting.
    setContentOwned (new tiskalon_window::FitContent (), false);
    setResizable (true, false);
    setResizeLimits (480, 300, 16384, 16384);
    placeOnScreen ();
}

void App::Window::placeOnScreen ()
{
    const auto* display = juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ();
    if (display == nullptr)
    {
        centreWithSize (800, 480);
        return;
    }

    const auto frame = tiskalon_window::frameOrFallback (
        getPeer () != nullptr ? getPeer ()->getFrameSizeIfPresent () : juce::ComponentPeer::OptionalBorderSize ());
    const auto placement = tiskalon_window::placeMainWindow (display->userArea, frame);
    if (placement.bounds.isEmpty ())
    {
        // A work area smaller than the window frame: keep a usable window anyway.
        centreWithSize (800, 480);
        return;
    }
    setResizeLimits (placement.minimumWidth, placement.minimumHeight, 16384, 16384);
    setBounds (placement.bounds);
}

void App::Window::closeButtonPressed ()
{
    juce::JUCEApplication::getInstance ()->systemRequestedQuit ();
}

void App::initialise (const juce::String&)
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework carries on without an X server and then crashes in the first window
    // call; an unreachable display shows here as a desktop without any screen.
    const bool displayOpened = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    if (const auto problem = displaycheck::problemLine (std::getenv ("DISPLAY"), displayOpened))
    {
        std::cerr << *problem << "\n";
        setApplicationReturnValue (1);
        quit();
        return;
    }
   #endif

    // From here on no save waits for the disk; shutdown waits for them all.
    settingswriter::start();
    frameworktexts::install();
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    juce::Typeface::clearTypefaceCache (); // fonts now resolve through the theme
    mainWindow = std::make_unique<Window> ();
    tiskalon_window::colourTitleBar (*mainWindow);
    mainWindow->setVisible (true);
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 650);
   #if JUCE_WINDOWS
    // Under Wine the display's vertical blank never comes, and with it no repaint.
    repaintFallback = std::make_unique<RepaintFallback> (*mainWindow);
   #endif
}

void App::shutdown ()
{
    repaintFallback = nullptr;
    tooltipWindow = nullptr;
    mainWindow = nullptr; // the pages save their settings as they go
    settingswriter::finish();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
