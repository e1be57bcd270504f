#pragma once

#include "engine/MixValues.h"

#include <juce_core/juce_core.h>

#include <optional>

/** One piece's values in a preset: everything of its channel strip, nothing of the
    cymbal response. */
using PresetChannel = strip::Values;

/** A complete mix of the ten pieces plus the master limiter; default-constructed it is
    the flat mix. */
struct PresetMix
{
    bool limiter = true;
    std::array<PresetChannel, piece::count> channels;

    bool operator== (const PresetMix& other) const noexcept
    {
        return limiter == other.limiter && channels == other.channels;
    }
};

/** Mix presets: six built-in mixes and JSON files of the form
    { "version": 1, "limiter": bool, "channels": [10 x [the strip values in preset order]] }. Message thread only. */
namespace presets
{
/** Item ids of the "Presets" menu. */
enum MenuId
{
    modernMetal = 1,
    alternativeRock = 2,
    heavyMetal = 3,
    warmCymbals = 4,
    naturalAcoustic = 5,
    practicePlayAlong = 6,
    saveJson = 10,
    loadJson = 11,
    openLibrary = 12
};

inline constexpr const char* appliedText = "Preset aplicado";
inline constexpr const char* okText = "Preset OK";
inline constexpr const char* errorText = "Error: preset invalido o no guardado";

/** A preset file larger than this is refused before it is parsed. */
inline constexpr juce::int64 maxFileBytes = 65535;
/** Deeper nesting than any preset has (the mix is two levels) is refused unparsed. */
inline constexpr int maxJsonDepth = 8;

/** The name of built-in preset menuId (1..6), empty for any other id. */
juce::String builtInPresetName (int menuId);

/** The mix of built-in preset menuId (1..6); nothing for any other id. */
std::optional<PresetMix> builtInPreset (int menuId);

/** The current values of the mix as a preset. */
PresetMix captureMix (MixValues mix);
PresetMix captureMix (const MixState& mix);

/** The preset's values over mix (its cymbal response is left alone). */
void applyMix (const PresetMix& preset, MixState& mix) noexcept;

/** Stores every value of preset into the mix, one atomic at a time, in piece order, then
    the limiter. The cymbal response is left alone. */
void applyMix (const PresetMix& preset, MixValues mix) noexcept;

/** The built-in preset's values into the mix; false (nothing changed) for an unknown id. */
bool applyBuiltInPreset (int menuId, MixValues mix);

/** The current mix as a JSON value: numbers are the single-precision values widened to
    double, switches are booleans. */
juce::var writePreset (MixValues mix);
juce::var writePreset (const PresetMix& preset);

/** Checks every part of a parsed preset: version 1, a boolean limiter, ten channels of
    the strip's values, each number finite and inside its range, each switch a boolean.
    Nothing is clamped; any fault rejects the whole preset. */
std::optional<PresetMix> validatePreset (const juce::var& value);

/** validatePreset, then applyMix; on rejection the mix is unchanged. */
bool applyPresetValue (const juce::var& value, MixValues mix);

/** The file a preset chosen as "chosen" is written to: its extension becomes ".json". */
juce::File presetFileFor (const juce::File& chosen);

/** The preset as file text: multi-line, CR LF, at most 15 decimal places. */
juce::String presetText (const juce::var& preset);

/** Writes writePreset (mix) to presetFileFor (chosen), replacing it whole. */
bool savePresetFile (const juce::File& chosen, MixValues mix);
bool savePresetFile (const juce::File& chosen, const PresetMix& preset);

/** Reads, parses and validates a preset file (at most maxFileBytes). */
std::optional<PresetMix> readPresetFile (const juce::File& file);

/** The "presets" folder of the data folder, created if missing. */
juce::File presetsFolder();
} // namespace presets
