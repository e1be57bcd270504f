// Arbitrary bytes as a kit's "kit-layers-v1.xml": reading never crashes, never reads a file
// outside the kit, keeps to its limits, and what it keeps survives a write and a read.

#include "fuzz/FuzzSupport.h"
#include "kits/KitFixtures.h"
#include "kits/KitLoader.h"
#include "kits/KitManifest.h"

using fuzzsupport::check;

namespace
{
bool sameManifest (const kits::KitManifest& a, const kits::KitManifest& b)
{
    if (a.pieces.size() != b.pieces.size())
        return false;
    for (size_t p = 0; p < a.pieces.size(); ++p)
    {
        const auto &x = a.pieces[p], &y = b.pieces[p];
        if (x.slot != y.slot || x.variationMode != y.variationMode || x.layers.size() != y.layers.size()
            || x.chokes != y.chokes || std::abs (x.chokeMilliseconds - y.chokeMilliseconds) > 1.0e-3f)
            return false;
        for (size_t l = 0; l < x.layers.size(); ++l)
            if (x.layers[l].loVel != y.layers[l].loVel || x.layers[l].hiVel != y.layers[l].hiVel
                || x.layers[l].files != y.layers[l].files)
                return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One small kit for the whole run (three samples inside it, one of them a zone's, one
    // beside it), removed at exit.
    struct Kit
    {
        juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("tiskalon-fuzz-manifest-" + juce::Uuid().toString());
        juce::File folder = root.getChildFile ("kit");
        Kit()
        {
            kitfixtures::writeHit (folder.getChildFile ("snare/hard/01.wav"), 480);
            kitfixtures::writeHit (folder.getChildFile ("kick/a.wav"), 960);
            kitfixtures::writeHit (folder.getChildFile ("snare/rim/medium/01.wav"), 720);
            kitfixtures::writeHit (root.getChildFile ("outside.wav"), 1440);
        }
        ~Kit() { root.deleteRecursively(); }
    };
    static const Kit k;

    // Read as the loader reads it: the file's text re-encoded (settings::loadText), which
    // a String made straight from the bytes would not be.
    if (! k.folder.getChildFile (kits::manifestFileName).replaceWithData (data, size) && size > 0)
        return 0;
    if (const auto parsed = kits::readManifest (k.folder))
    {
        int files = 0;
        for (auto& piece : parsed->pieces)
        {
            // A slot, or the place of a zone its piece has.
            check (piece.slot >= 0 && piece.slot < slot::withZones && kits::soundFolderPath (piece.slot).isNotEmpty()
                       && ! piece.layers.empty(),
                   "manifest: bad piece kept");
            check ((int) piece.layers.size() <= kits::maxManifestLayers, "manifest: too many layers");
            check (std::isfinite (piece.chokeMilliseconds) && piece.chokeMilliseconds >= 0.0f
                       && piece.chokeMilliseconds <= kits::maxChokeMilliseconds,
                   "manifest: choke time");
            for (auto& l : piece.layers)
            {
                check (l.loVel >= 1 && l.loVel <= l.hiVel && l.hiVel <= 127, "manifest: velocity range");
                check (! l.files.isEmpty() && l.files.size() <= kits::maxManifestVariations, "manifest: variations");
                files += l.files.size();
            }
        }
        check (files <= kits::maxManifestFiles, "manifest: too many files");
        const auto back = kits::parseManifest (kits::manifestText (*parsed));
        check (back && sameManifest (*back, *parsed), "manifest: changed by a write and a read");
    }

    const auto result = kits::readKitSamples (k.folder, 1);
    for (auto& layers : result.bank.ranged)
        for (size_t i = 0; i < layers.size(); ++i)
        {
            check (! layers[i].variations.empty(), "kit: empty ranged layer");
            check (i == 0 || layers[i - 1].loVel <= layers[i].loVel, "kit: ranged layers out of order");
            for (auto& e : layers[i].variations)
            {
                check (e.numFrames() != 1440, "kit: read a file outside the kit");
                check (std::isfinite (e.gain) && e.gain > 0.0f && e.gain <= 8.0f, "kit: balancing gain");
            }
        }
    return 0;
}
