#pragma once

#include <optional>
#include <string>

/** The line the program prints, instead of opening a window, when it has no screen to
    open one on: the framework would go on without a display and crash in the first
    window call. Nothing when the display can be used. */
namespace displaycheck
{
/** displayVariable is the DISPLAY environment value (null when it is not set);
    displayOpened tells whether the window system could be reached with it. */
std::optional<std::string> problemLine (const char* displayVariable, bool displayOpened);
} // namespace displaycheck
