#include "FuzzSupport.h"

#include "midi/PadsFile.h"

#include <cstddef>
#include <cstdint>

// Any bytes as "pads-v1.json": reading never crashes, keeps only values in range, and what
// it keeps survives a write and a read unchanged.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto contents = padsfile::readFile (fuzzsupport::writeInput ("pads-v1.json", data, size));
    if (! contents)
        return 0;

    for (const auto& [key, a] : contents->articulations)
        if (key < 0 || key >= mapKeyCount || a.zone < 0 || a.zone >= zone::count || a.isPlain())
            __builtin_trap();
    auto clamped = contents->pads;
    clamped.clamp();
    if (clamped != contents->pads || contents->inputs.size() > padsfile::maxInputs)
        __builtin_trap();

    const auto again = padsfile::fromJson (juce::JSON::parse (juce::JSON::toString (padsfile::toJson (*contents))));
    if (! again || again->articulations != contents->articulations || again->pads != contents->pads ||
        again->inputs != contents->inputs || again->module != contents->module)
        __builtin_trap();
    return 0;
}
