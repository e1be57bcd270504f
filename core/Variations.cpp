/*
 * Translates variation modes to and from names and labels through arrays indexed by the Mode
 * value, and resolves which level's setting applies.
 */
#include "core/Variations.h"

namespace variation
{
namespace
{
constexpr const char* names[modeCount] = { "random", "alternate", "first" };
constexpr const char* labels[modeCount] = { "Aleatorio sin repetir", "Alternar", "Solo la primera" };
} // namespace

const char* modeName (Mode mode) noexcept
{
    return names[checkedMode ((int) mode) < 0 ? 0 : (int) mode];
}

int modeFromName (std::string_view name) noexcept
{
    for (int m = 0; m < modeCount; ++m)
        if (name == names[m])
            return m;
    return -1;
}

const char* modeLabel (Mode mode) noexcept
{
    return labels[checkedMode ((int) mode) < 0 ? 0 : (int) mode];
}

Mode effectiveMode (int pieceSetting, int kitSetting, int kitFileMode) noexcept
{
    // The first value in range wins: (-1, 2, 1) gives firstOnly, since the unset piece falls
    // through to the kit's 2.
    for (const int m : { pieceSetting, kitSetting, kitFileMode })
        if (checkedMode (m) >= 0)
            return (Mode) m;
    return Mode::randomNoRepeat;
}
} // namespace variation
