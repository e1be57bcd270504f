#include "kits/KitManifest.h"

#include "core/SettingsFile.h"
#include "engine/SampleBank.h"
#include "engine/SampleChooser.h"
#include "kits/KitLoader.h"
#include "midi/Articulation.h"

#include <algorithm>
#include <cmath>

namespace kits
{
namespace
{
const juce::Identifier rootTag ("KitLayers");
const juce::Identifier pieceTag ("Piece");
const juce::Identifier layerTag ("Layer");
const juce::Identifier sampleTag ("Sample");

int slotNamed (const juce::String& name)
{
    for (int s = 0; s < slot::count; ++s)
        if (name == slotFolderName (s))
            return s;
    return -1;
}
} // namespace

std::optional<KitManifest> parseManifest (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxManifestBytes)
        return std::nullopt;
    const auto xml = settings::parseXmlText (text);
    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return std::nullopt;

    KitManifest manifest;
    std::array<bool, slot::withZones> seen {};
    int files = 0;
    for (auto* p : xml->getChildWithTagNameIterator (pieceTag))
    {
        ManifestPiece piece;
        piece.slot = slotNamed (p->getStringAttribute ("slot"));
        if (p->hasAttribute ("zone") && piece.slot >= 0)
        {
            // A zone the piece lacks (or none we know) is left out, never played as the main sound.
            const int z = zone::zoneFromName (p->getStringAttribute ("zone").toRawUTF8());
            piece.slot = z == zone::main ? piece.slot : kits::zoneSlotFor (piece.slot, z);
        }
        if (piece.slot < 0 || seen[(size_t) piece.slot])
            continue;
        piece.variationMode = variation::modeFromName (p->getStringAttribute ("variations").toStdString());
        piece.byLevel = p->getStringAttribute ("choice") == "level";
        juce::StringArray chokes;
        chokes.addTokens (p->getStringAttribute ("chokes"), " ", {});
        for (auto& name : chokes)
            if (const int s = slotNamed (name); s >= 0 && std::find (piece.chokes.begin(), piece.chokes.end(), s) == piece.chokes.end())
                piece.chokes.push_back (s);
        if (const auto ms = p->getDoubleAttribute ("choketime", 0.0); std::isfinite (ms) && ms > 0.0)
            piece.chokeMilliseconds = (float) std::min (ms, (double) maxChokeMilliseconds);

        for (auto* l : p->getChildWithTagNameIterator (layerTag))
        {
            if ((int) piece.layers.size() >= maxManifestLayers)
                break;
            ManifestLayer layer;
            layer.loVel = juce::jlimit (1, 127, l->getIntAttribute ("lovel", 1));
            layer.hiVel = juce::jlimit (layer.loVel, 127, l->getIntAttribute ("hivel", 127));
            if (piece.byLevel)
            {
                const auto level = l->getDoubleAttribute ("level", 0.0);
                if (! (std::isfinite (level) && level > 0.0))
                    continue; // a layer without a level has no place on the scale
                layer.level = (float) std::min (level, 1.0e6);
            }
            for (auto* f : l->getChildWithTagNameIterator (sampleTag))
            {
                if (layer.files.size() >= maxManifestVariations || files >= maxManifestFiles)
                    break;
                const auto path = f->getStringAttribute ("file");
                if (path.isEmpty() || path.length() > maxManifestPathLength)
                    continue;
                layer.files.add (path);
                ++files;
            }
            if (! layer.files.isEmpty())
                piece.layers.push_back (std::move (layer));
        }
        if (! piece.layers.empty())
        {
            seen[(size_t) piece.slot] = true;
            manifest.pieces.push_back (std::move (piece));
        }
    }
    return manifest;
}

std::optional<KitManifest> readManifest (const juce::File& kitFolder)
{
    const auto file = kitFolder.getChildFile (manifestFileName);
    if (! file.existsAsFile() || file.getSize() > maxManifestBytes)
        return std::nullopt;
    return parseManifest (settings::loadText (file));
}

juce::String manifestText (const KitManifest& manifest)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", 1);
    for (auto& piece : manifest.pieces)
    {
        auto* p = root.createNewChildElement (pieceTag);
        const int mainSlot = piece.slot < slot::count ? piece.slot : (piece.slot - slot::count) / slot::zonesPerSlot;
        p->setAttribute ("slot", slotFolderName (mainSlot));
        if (piece.slot >= slot::count)
            p->setAttribute ("zone", zone::internalName (1 + (piece.slot - slot::count) % slot::zonesPerSlot));
        if (variation::checkedMode (piece.variationMode) >= 0)
            p->setAttribute ("variations", variation::modeName ((variation::Mode) piece.variationMode));
        if (piece.byLevel)
            p->setAttribute ("choice", "level");
        juce::StringArray chokes;
        for (const int s : piece.chokes)
            chokes.add (slotFolderName (s));
        if (! chokes.isEmpty())
            p->setAttribute ("chokes", chokes.joinIntoString (" "));
        if (piece.chokeMilliseconds > 0.0f)
            p->setAttribute ("choketime", piece.chokeMilliseconds);
        for (auto& layer : piece.layers)
        {
            auto* l = p->createNewChildElement (layerTag);
            if (piece.byLevel)
                l->setAttribute ("level", layer.level);
            else
            {
                l->setAttribute ("lovel", layer.loVel);
                l->setAttribute ("hivel", layer.hiVel);
            }
            for (auto& f : layer.files)
                l->createNewChildElement (sampleTag)->setAttribute ("file", f);
        }
    }
    return root.toString();
}
} // namespace kits
