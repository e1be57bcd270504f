#include "ui/TitleBar.h"

#include "theme/Palette.h"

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

namespace tiskalon_window
{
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
} // namespace tiskalon_window
