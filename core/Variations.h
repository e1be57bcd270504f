#pragma once

#include <string_view>

/** How the variations of a velocity layer take turns ("Variaciones"). */
namespace variation
{
enum class Mode : int
{
    randomNoRepeat = 0, // "Aleatorio sin repetir": never the same file twice in a row
    alternate = 1,      // "Alternar": in turn, in the layer's file order
    firstOnly = 2       // "Solo la primera": the first file of the layer, always
};
inline constexpr int modeCount = 3;

/** A stored or given value as a mode; -1 (and anything out of range) when it names none. */
inline constexpr int checkedMode (int value) noexcept { return value >= 0 && value < modeCount ? value : -1; }

/** The names of the settings files and the command line: "random", "alternate", "first". */
const char* modeName (Mode mode) noexcept;
/** The mode a name stands for, -1 for none. */
int modeFromName (std::string_view name) noexcept;
/** The Spanish label of a mode. */
const char* modeLabel (Mode mode) noexcept;

/** The mode a piece plays with: its own setting when it has one, else the kit's setting,
    else what the kit's files say, else randomNoRepeat. -1 means not set at each level. */
Mode effectiveMode (int pieceSetting, int kitSetting, int kitFileMode) noexcept;
} // namespace variation
