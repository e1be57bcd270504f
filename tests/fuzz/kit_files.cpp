// Fuzz target: arbitrary bytes as "kit-roots-v83.xml" and "kit-v41.txt". Reading never
// crashes, keeps only absolute roots and a trimmed last-kit text, and what is kept
// survives a write and a read unchanged.

#include "core/AppDataFolder.h"
#include "fuzz/FuzzSupport.h"
#include "kits/KitDiscovery.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const bool redirected = []
    {
        appdata::setAppDataFolderOverride (fuzzsupport::scratchFolder());
        return true;
    }();
    (void) redirected;

    fuzzsupport::writeInput (appdata::kitRootsFile, data, size);
    const auto roots = kits::readKitRoots();
    for (auto& r : roots)
        check (juce::File::isAbsolutePath (r.getFullPathName()), "kit roots: relative root kept");
    kits::writeKitRoots (roots);
    const auto back = kits::readKitRoots();
    check (back == roots, "kit roots: changed by a write and a read");

    fuzzsupport::writeInput (appdata::lastKitFile, data, size);
    const auto text = kits::readLastKitText();
    check (text == text.trim(), "last kit: not trimmed");
    const auto reload = kits::lastKitToReload();
    check (reload == juce::File() || reload.isDirectory(), "last kit: reloads what is not a folder");
    if (juce::File::isAbsolutePath (text))
    {
        // What the user's file held may be damaged text (broken UTF-8, control
        // characters) that the framework decodes leniently; once the program has
        // written a path itself, it must come back, write after write.
        kits::writeLastKit (juce::File (text));
        const auto written = kits::readLastKitText();
        // A path ending in white space loses it to the trimming on read, as specified;
        // a path already in the framework's canonical form must come back exactly.
        if (juce::File::isAbsolutePath (written) && juce::File (written).getFullPathName() == written)
        {
            kits::writeLastKit (juce::File (written));
            check (kits::readLastKitText() == written, "last kit: changed by a write and a read");
        }
    }
    return 0;
}
