// Fuzz target: arbitrary bytes as an SFZ file (beside an "inc.sfz" that includes it back).
// Reading never crashes or loops, every sample it keeps lies inside the kit, the mapping
// puts each instrument in at most one slot, and writing stays inside the destination.

#include "fuzz/KitImportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = importfuzz::place().kit.getChildFile ("kit.sfz");
    file.replaceWithData (data, size);
    importfuzz::checkKit (kitimport::readSfzKit (file));
    return 0;
}
