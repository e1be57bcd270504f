#include "app/App.h"

#include "app/FitContent.h"
#include "app/WindowPlacement.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <dwmapi.h>
#include <windows.h>
#if defined(_MSC_VER)
#pragma comment(lib, "dwmapi.lib")
#endif
#endif

namespace
{
/** Dark native title bar on Windows; elsewhere the system's colours stay. */
void colourTitleBar ([[maybe_unused]] juce::Component& window)
{
#if JUCE_WINDOWS
    auto* peer = window.getPeer ();
    auto hwnd = peer != nullptr ? (HWND)peer->getNativeHandle () : nullptr;
    if (hwnd == nullptr)
        return;

    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof (contrast);
    if (SystemParametersInfoW (SPI_GETHIGHCONTRAST, sizeof (contrast), &contrast, 0) &&
        (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0)
        return;

    // Attribute numbers as documented, for SDKs that predate their names.
    constexpr DWORD useImmersiveDarkMode = 20, captionColour = 35, textColour = 36;
    auto colorRef = [] (juce::uint32 argb) -> DWORD
    {
        const juce::Colour c (argb);
        return (DWORD)c.getRed () | ((DWORD)c.getGreen () << 8) | ((DWORD)c.getBlue () << 16);
    };

    const BOOL dark = TRUE;
    const DWORD caption = colorRef (studio::palette::headerBackground);
    const DWORD text = colorRef (studio::palette::text);
    DwmSetWindowAttribute (hwnd, useImmersiveDarkMode, &dark, sizeof (dark));
    DwmSetWindowAttribute (hwnd, captionColour, &caption, sizeof (caption));
    DwmSetWindowAttribute (hwnd, textColour, &text, sizeof (text));
#endif
}
} // namespace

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
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    juce::Typeface::clearTypefaceCache (); // fonts now resolve through the theme
    mainWindow = std::make_unique<Window> ();
    colourTitleBar (*mainWindow);
    mainWindow->setVisible (true);
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 650);
}

void App::shutdown ()
{
    tooltipWindow = nullptr;
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
