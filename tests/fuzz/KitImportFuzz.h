#pragma once

#include "fuzz/FuzzSupport.h"
#include "kits/KitFixtures.h"
#include "kits/KitImport.h"

#include <cmath>
#include <filesystem>

/** Shared by the two kit import targets: a kit folder with a few real samples, a link
    out of it and a file outside it, and the promises every read and write keeps. */
namespace importfuzz
{
struct Place
{
    juce::File root = fuzzsupport::scratchFolder().getChildFile ("import");
    juce::File kit = root.getChildFile ("kit");
    juce::File dest = root.getChildFile ("dest");

    Place()
    {
        kit.createDirectory();
        for (auto* name : { "a.wav", "b.wav", "sub/c.wav" })
            kitfixtures::writeHit (kit.getChildFile (name), 64);
        kitfixtures::writeHit (root.getChildFile ("outside.wav"), 64);
        std::error_code ec;
        std::filesystem::create_symlink ("../outside.wav", (kit.getFullPathName() + "/link.wav").toStdString(), ec);
        kit.getChildFile ("inc.sfz").replaceWithText ("#include \"kit.sfz\"\n<region> key=38 sample=b.wav\n");
    }
};

inline const Place& place()
{
    static const Place p;
    return p;
}

inline void checkKit (const kitimport::SourceKit& kit)
{
    using fuzzsupport::check;
    const auto realKit = std::filesystem::canonical (place().kit.getFullPathName().toStdString());
    for (auto& inst : kit.instruments)
        for (auto& s : inst.samples)
        {
            check (s.file.isAChildOf (place().kit), "sample outside the kit folder");
            std::error_code ec;
            const auto real = std::filesystem::canonical (s.file.getFullPathName().toStdString(), ec).string();
            check (real.rfind (realKit.string() + "/", 0) == 0, "sample leads out of the kit through a link");
            check (1 <= s.loVel && s.loVel <= s.hiVel && s.hiVel <= 127, "velocity range");
            check (std::isfinite (s.gain) && s.gain >= 0.0f, "gain");
        }

    const auto m = kitimport::mapKit (kit);
    std::vector<int> seen;
    for (int s = 0; s < 12; ++s)
    {
        const int i = m.instrumentForSlot[(size_t) s];
        for (auto& layer : m.layers[(size_t) s])
            check (layer.size() <= 8, "more than 8 samples in a layer");
        if (i < 0)
            continue;
        check (i < (int) kit.instruments.size(), "slot names no instrument");
        check (std::find (seen.begin(), seen.end(), i) == seen.end(), "instrument in two slots");
        seen.push_back (i);
    }

    // Writing: only inside the destination, and the destination holds only the kit.
    const auto result = kitimport::writeKit (kit, m, place().dest);
    if (result.succeeded())
        check (result.kitFolder.isAChildOf (place().dest), "kit written outside the destination");
    check (place().root.getChildFile ("outside.wav").getSize() > 0, "file outside the kit changed");
    place().dest.deleteRecursively();
}
} // namespace importfuzz
