#pragma once

#include "kits/KitDiscovery.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Hydrogen kits already on the computer (Debian's hydrogen-drumkits, the user's own
    downloads), offered in the kit list beside ours. A Hydrogen kit is imported into the
    kits folder the first time it is chosen; "hydrogen-kits-v1.xml" in the data folder
    remembers which copy belongs to which Hydrogen kit, so later choices play the copy. */
namespace hydrogenkits
{
/** One Hydrogen kit folder (it holds a "drumkit.xml"), named by its folder. */
struct HydrogenKit
{
    juce::File folder;
    juce::String name;
};

/** The system's and the user's Hydrogen kit folders: /usr/share/hydrogen/data/drumkits
    and ~/.hydrogen/data/drumkits (or the folders set for a test). */
std::vector<juce::File> kitRoots();

/** Tests: searches these folders instead; an empty list goes back to the usual ones. */
void setKitRootsForTesting (std::vector<juce::File> roots);

/** The kits directly inside the roots, sorted by lower-case name. Only looks for each
    folder's "drumkit.xml", reads none: cheap, but it touches the disk, so the play page
    runs it on a background thread. Any thread. */
std::vector<HydrogenKit> findKits (const std::vector<juce::File>& roots);

/** The copy in the kits folder made from this Hydrogen kit, when it is still a kit
    folder; empty otherwise. */
juce::File importedCopyOf (const juce::File& hydrogenFolder);

/** Remembers the copy made from a Hydrogen kit. */
void rememberImport (const juce::File& hydrogenFolder, const juce::File& copy);

/** The kit list with the Hydrogen kits after our own kits, labelled "name (Hydrogen)":
    a kit already imported stands for its copy (which is then not listed a second time),
    one not yet imported for its Hydrogen folder, with hydrogenSource set either way. */
std::vector<kits::KitListItem> withHydrogenKits (std::vector<kits::KitListItem> ours,
                                                 const std::vector<HydrogenKit>& found);

/** The label suffix that marks a Hydrogen kit in the list. */
inline constexpr const char* labelSuffix = " (Hydrogen)";
} // namespace hydrogenkits
