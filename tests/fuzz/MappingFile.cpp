#include "FuzzSupport.h"

#include "midi/MidiMap.h"

#include <cstddef>
#include <cstdint>

// Any bytes as "mapping-v2.json": reading never crashes, only keeps entries in
// range, and what it keeps survives a write and a read unchanged.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Through the reader itself: its size limit, text loader and guarded parser.
    const auto map = midimap::readFile (fuzzsupport::writeInput ("mapping-v2.json", data, size));
    if (! map)
        return 0;

    for (const auto& [key, id] : *map)
        if (key < 0 || key >= mapKeyCount || ! piece::isValid (id))
            __builtin_trap();

    if (midimap::fromJson (juce::JSON::parse (midimap::toFileText (*map))) != map)
        __builtin_trap();

    return 0;
}
