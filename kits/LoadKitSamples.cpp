#include "engine/AudioEngine.h"
#include "kits/KitLoader.h"

// Kept apart from the reading code so that users of readKitSamples alone do not
// pull the engine in.
namespace kits
{
juce::String loadKitSamples (const juce::File& folder, AudioEngine& engine, double playbackRate)
{
    const double rate = playbackRate > 0.0 ? playbackRate : engine.getSampleRate();
    auto result = readKitSamples (folder, loadWorkers (rate), rate);
    if (result.succeeded())
        engine.swapSampleBank (result.bank); // result.bank now holds the old kit, freed on return
    return result.message;
}
} // namespace kits

namespace kits
{
bool needsResampling (const SampleBank& bank, double playbackRate) noexcept
{
    bool differs = false;
    bank.forEachEntry ([&differs, playbackRate] (const SampleEntry& e) { differs = differs || e.sampleRate != playbackRate; });
    return differs;
}
} // namespace kits
