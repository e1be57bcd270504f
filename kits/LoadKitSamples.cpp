#include "engine/AudioEngine.h"
#include "kits/KitLoader.h"

// Kept apart from the reading code so that users of readKitSamples alone do not
// pull the engine in.
namespace kits
{
juce::String loadKitSamples (const juce::File& folder, AudioEngine& engine)
{
    auto result = readKitSamples (folder);
    if (result.succeeded())
        engine.swapSampleBank (result.bank); // result.bank now holds the old kit, freed on return
    return result.message;
}
} // namespace kits
