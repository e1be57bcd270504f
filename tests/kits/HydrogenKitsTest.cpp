#include "kits/HydrogenKits.h"
#include "kits/KitFixtures.h"
#include "kits/KitLoader.h"

#include <gtest/gtest.h>

using kitfixtures::TempFolder;

namespace
{
void writeHydrogenFolder (const juce::File& folder)
{
    folder.createDirectory();
    folder.getChildFile ("drumkit.xml").replaceWithText ("<drumkit_info><name>x</name></drumkit_info>");
}

/** A kit folder of ours with one sample, as an import leaves it. */
void writeOurKit (const juce::File& folder)
{
    kitfixtures::writeHit (folder.getChildFile (kits::slotFolderName (8)).getChildFile (kits::layerFolderName (1)).getChildFile ("01.wav"));
}
} // namespace

// The kits directly inside the system's and the user's Hydrogen folders, by folder name,
// without reading any of them; a folder without "drumkit.xml" is not a kit.
TEST (HydrogenKits, FoundByTheirDrumkitFileAndSortedByName)
{
    TempFolder t;
    writeHydrogenFolder (t / "system/Zeta Kit");
    writeHydrogenFolder (t / "system/alfa");
    (t / "system/Sin kit").createDirectory();
    writeHydrogenFolder (t / "user/Mi Kit");
    writeHydrogenFolder (t / "user/Mi Kit/anidado"); // not searched deeper

    const auto found = hydrogenkits::findKits ({ t / "system", t / "missing", t / "user" });
    ASSERT_EQ (found.size(), 3u);
    EXPECT_EQ (found[0].name, "alfa");
    EXPECT_EQ (found[1].name, "Mi Kit");
    EXPECT_EQ (found[2].name, "Zeta Kit");
    EXPECT_EQ (found[1].folder, t / "user/Mi Kit");
}

// Listed after our kits and marked; once imported, the entry stands for its copy, which is
// not listed twice; a copy that went away gives the Hydrogen folder back.
TEST (HydrogenKits, TheListNamesTheHydrogenFolderUntilItsCopyExists)
{
    kitfixtures::ScopedAppData data;
    TempFolder t;
    writeHydrogenFolder (t / "h2/Pacific");
    const auto found = hydrogenkits::findKits ({ t / "h2" });
    const auto copy = t / "kits/Pacific";
    writeOurKit (copy);
    writeOurKit (t / "kits/Otro");
    const std::vector<kits::KitListItem> ours { { t / "kits/Otro", "Otro", {} }, { copy, "Pacific", {} } };

    auto list = hydrogenkits::withHydrogenKits (ours, found);
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[2].label, "Pacific (Hydrogen)");
    EXPECT_EQ (list[2].folder, t / "h2/Pacific");
    EXPECT_EQ (list[2].hydrogenSource, t / "h2/Pacific");

    hydrogenkits::rememberImport (t / "h2/Pacific", copy);
    EXPECT_EQ (hydrogenkits::importedCopyOf (t / "h2/Pacific"), copy);
    list = hydrogenkits::withHydrogenKits (ours, found);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].label, "Otro");
    EXPECT_EQ (list[1].label, "Pacific (Hydrogen)");
    EXPECT_EQ (list[1].folder, copy);
    EXPECT_EQ (kits::comboIdForKit (list, copy), 3);

    copy.deleteRecursively();
    EXPECT_EQ (hydrogenkits::importedCopyOf (t / "h2/Pacific"), juce::File());
    list = hydrogenkits::withHydrogenKits ({ ours[0] }, found);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].folder, t / "h2/Pacific");
}
