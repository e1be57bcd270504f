// Fuzz target: arbitrary bytes as a Hydrogen "drumkit.xml". Reading never crashes or
// hangs, every sample it keeps lies inside the kit, the mapping puts each instrument in
// at most one slot, and writing stays inside the destination.

#include "fuzz/KitImportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = importfuzz::place().kit.getChildFile ("drumkit.xml");
    file.replaceWithData (data, size);
    importfuzz::checkKit (kitimport::readHydrogenKit (file));
    return 0;
}
