#include "midi/MidiMap.h"

#include <cstddef>
#include <cstdint>

// Any bytes as "mapping-v2.json": reading never crashes, only keeps entries in
// range, and what it keeps survives a write and a read unchanged.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    juce::var json;
    if (juce::JSON::parse (text, json).failed())
        return 0;

    const auto map = midimap::fromJson (json);
    if (! map)
        return 0;

    for (const auto& [key, id] : *map)
        if (key < 0 || key >= mapKeyCount || ! piece::isValid (id))
            __builtin_trap();

    if (midimap::fromJson (juce::JSON::parse (midimap::toFileText (*map))) != map)
        __builtin_trap();

    return 0;
}
