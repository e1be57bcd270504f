// Arbitrary bytes as the only file of a kit: the loader must skip or accept it without
// crashing, and whatever it accepts must satisfy the acceptance rules.

#include "kits/KitLoader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One kit folder for the whole run, removed when the fuzzer exits.
    struct Kit
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tiskalon-fuzz-kit-" + juce::Uuid().toString());
        Kit() { folder.getChildFile ("snare/hard").createDirectory(); }
        ~Kit() { folder.deleteRecursively(); }
    };
    static const Kit k;
    const auto& kit = k.folder;

    const auto file = kit.getChildFile ("snare/hard/input.wav");
    if (! file.replaceWithData (data, size) && size > 0)
        return 0;

    auto result = kits::readKitSamples (kit);
    for (auto& e : result.bank.lists[6][layer::hard])
    {
        const bool ok = e.numFrames() >= 2 && e.numFrames() <= kits::maxSampleFrames &&
                        (e.mono ? e.right.empty() : e.right.size() == e.left.size()) && std::isfinite (e.loudness) && e.loudness > 0.000001f &&
                        e.peak > 0.00001f && std::isfinite (e.gain) && e.gain > 0.0f && e.gain <= 8.0f;
        if (! ok)
            std::abort();
    }
    return 0;
}
