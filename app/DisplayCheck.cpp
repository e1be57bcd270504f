#include "app/DisplayCheck.h"

namespace displaycheck
{
std::optional<std::string> problemLine (const char* displayVariable, bool displayOpened)
{
    if (displayVariable == nullptr || *displayVariable == '\0')
        return std::string ("tiskalon-studio: cannot open a display: the DISPLAY variable is not set");

    if (! displayOpened)
        return "tiskalon-studio: cannot open the display '" + std::string (displayVariable) +
               "' named by the DISPLAY variable";

    return std::nullopt;
}
} // namespace displaycheck
