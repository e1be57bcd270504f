#include "kits/HydrogenKits.h"

#include "core/AppDataFolder.h"
#include "core/PathIdentity.h"
#include "core/SettingsFile.h"
#include "kits/KitLoader.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace hydrogenkits
{
namespace
{
std::mutex rootsLock;
std::vector<juce::File> testRoots;

juce::File importsFileLocation()
{
    return appdata::appDataFile (appdata::hydrogenKitsFile);
}
} // namespace

std::vector<juce::File> kitRoots()
{
    {
        std::lock_guard<std::mutex> lock (rootsLock);
        if (! testRoots.empty())
            return testRoots;
    }
    return { juce::File ("/usr/share/hydrogen/data/drumkits"),
             juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".hydrogen/data/drumkits") };
}

void setKitRootsForTesting (std::vector<juce::File> roots)
{
    std::lock_guard<std::mutex> lock (rootsLock);
    testRoots = std::move (roots);
}

std::vector<HydrogenKit> findKits (const std::vector<juce::File>& roots)
{
    std::vector<HydrogenKit> found;
    for (auto& root : roots)
    {
        if (! root.isDirectory())
            continue;
        for (auto& folder : root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (folder.getChildFile ("drumkit.xml").existsAsFile())
                found.push_back ({ folder, folder.getFileName() });
    }
    std::stable_sort (found.begin(), found.end(), [] (const HydrogenKit& a, const HydrogenKit& b)
                      { return a.name.toLowerCase() < b.name.toLowerCase(); });
    return found;
}

namespace
{
/** The copies remembered in the file, by the identity of the Hydrogen folder's path. */
std::map<juce::String, juce::File> readImports()
{
    std::map<juce::String, juce::File> copies;
    if (const auto xml = settings::readDataFileXml (importsFileLocation()))
        for (auto* e : xml->getChildIterator())
        {
            const auto copy = e->getStringAttribute ("copy");
            if (juce::File::isAbsolutePath (copy))
                copies[pathidentity::key (e->getStringAttribute ("hydrogen"))] = juce::File (copy);
        }
    return copies;
}

juce::File liveCopy (const std::map<juce::String, juce::File>& copies, const juce::File& hydrogenFolder)
{
    const auto found = copies.find (pathidentity::key (hydrogenFolder.getFullPathName()));
    return found != copies.end() && kits::isKitFolder (found->second) ? found->second : juce::File();
}
} // namespace

juce::File importedCopyOf (const juce::File& hydrogenFolder)
{
    return liveCopy (readImports(), hydrogenFolder);
}

void rememberImport (const juce::File& hydrogenFolder, const juce::File& copy)
{
    auto xml = settings::readDataFileXml (importsFileLocation());
    if (xml == nullptr || ! xml->hasTagName ("HydrogenKits"))
        xml = std::make_unique<juce::XmlElement> ("HydrogenKits");

    for (int i = xml->getNumChildElements(); --i >= 0;)
        if (pathidentity::same (xml->getChildElement (i)->getStringAttribute ("hydrogen"), hydrogenFolder.getFullPathName()))
            xml->removeChildElement (xml->getChildElement (i), true);

    auto* e = xml->createNewChildElement ("Kit");
    e->setAttribute ("hydrogen", hydrogenFolder.getFullPathName());
    e->setAttribute ("copy", copy.getFullPathName());
    settings::writeXmlSettingsFile (importsFileLocation(), *xml);
}

std::vector<kits::KitListItem> withHydrogenKits (std::vector<kits::KitListItem> ours, const std::vector<HydrogenKit>& found)
{
    const auto copies = readImports();
    std::vector<kits::KitListItem> hydrogen;
    for (auto& kit : found)
    {
        kits::KitListItem item;
        item.folder = kit.folder;
        item.hydrogenSource = kit.folder;
        item.label = kit.name + labelSuffix;
        if (const auto copy = liveCopy (copies, kit.folder); copy != juce::File())
        {
            item.folder = copy;
            ours.erase (std::remove_if (ours.begin(), ours.end(), [&] (const kits::KitListItem& o) { return o.folder == copy; }),
                        ours.end());
        }
        hydrogen.push_back (item);
    }
    ours.insert (ours.end(), hydrogen.begin(), hydrogen.end());
    return ours;
}
} // namespace hydrogenkits
