#pragma once

#include "midi/Articulation.h"
#include "midi/PadConditioner.h"

#include <juce_core/juce_core.h>

#include <optional>

/** What the mapping keeps beside "mapping-v2.json", whose one-number-per-key form older
    versions read: the drum module the map came from, each key's zone, the pad conditioning,
    and the MIDI inputs chosen, by name. File "pads-v1.json":

        { "module": "roland-td",
          "zones": { "n1192": "rim", "n1174": "edge-open", ... },
          "pads": { "snare": { "curve": 0, "low": 1, "high": 127, "min": 1, "maskMs": 20,
                               "maskPercent": 50, "crosstalkMs": 0, "crosstalkPercent": 20,
                               "crosstalkFrom": [ "kick" ] }, ... },
          "hiHatGuardMs": 0,
          "inputs": [ "TD-17 MIDI 1" ] }

    Every part is optional; a value out of range is clamped, an unknown name skipped. */
namespace padsfile
{
struct Contents
{
    juce::String module; // empty: none named
    KeyArticulations articulations;
    PadConditioning pads;
    juce::StringArray inputs; // MIDI input device names, in the order chosen
};

juce::var toJson (const Contents& c);
/** Nothing when the value is not an object. */
std::optional<Contents> fromJson (const juce::var& json);

/** Larger files are refused unread: a full file is a few kilobytes. */
inline constexpr juce::int64 maxFileBytes = 262144;
inline constexpr int maxJsonDepth = 8;
/** At most this many input names are kept. */
inline constexpr int maxInputs = 32;

/** Nothing when the file is missing, too large, or not a JSON object. */
std::optional<Contents> readFile (const juce::File& file);
bool writeFile (const Contents& c, const juce::File& file);
} // namespace padsfile
