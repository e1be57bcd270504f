/*
 * Checks how sample kits are found on disk and presented: path comparison, the two small files
 * that persist state (saved root folders and the last kit), folder scanning, discovery across
 * several places, and the labelled list with its combo box ids. Each test builds throwaway folder
 * trees and compares results as name, label or path lists, so order counts as well as content.
 * Tests that go through the persisted files first create a ScopedAppData, and write state before
 * reading it back. The pure discovery tests instead fill a DiscoveryPlaces by hand, so that just
 * the places they name contribute kits.
 */
#include "kits/KitDiscovery.h"
#include "kits/KitLoader.h"
#include "tests/kits/KitFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kitfixtures;

namespace
{
/** A kit folder: one (empty) WAV file is enough for discovery. */
juce::File makeKit (const juce::File& folder)
{
    // Creating the file also creates its missing parent folders, so one call builds the
    // slot/layer/sample layout. Calling this inside a folder that is already a kit nests a second
    // kit in it, which some tests do on purpose.
    folder.getChildFile ("snare/hard/01.wav").create();
    return folder;
}

std::vector<juce::String> labelsOf (const std::vector<kits::KitListItem>& list)
{
    std::vector<juce::String> l;
    for (auto& i : list)
        l.push_back (i.label);
    return l;
}

std::vector<juce::String> namesOf (const std::vector<juce::File>& kits)
{
    std::vector<juce::String> n;
    for (auto& k : kits)
        n.push_back (k.getFileName());
    return n;
}

// Full path strings must match character for character, with no resolving of links. That shows
// which spelling of a path was kept, where samePath would accept either one.
std::vector<juce::String> pathsOf (const std::vector<juce::File>& files)
{
    std::vector<juce::String> n;
    for (auto& k : files)
        n.push_back (k.getFullPathName());
    return n;
}

// The target comes first, then the link to create. The error_code overload reports failure through
// the result instead of throwing, and callers assert on it because their later checks mean nothing
// without the link.
bool symlink (const juce::File& target, const juce::File& link)
{
    std::error_code ec;
    std::filesystem::create_directory_symlink (target.getFullPathName().toStdString(),
                                               link.getFullPathName().toStdString(), ec);
    return ! ec;
}
} // namespace

TEST (KitPaths, SamePathMeansEqualPathsOrTheSameObject)
{
    TempFolder t;
    const auto real = t / "real";
    real.createDirectory();
    ASSERT_TRUE (symlink (real, t / "link"));

    EXPECT_TRUE (kits::samePath (real, real));
    EXPECT_TRUE (kits::samePath (real, t / "link"));
    EXPECT_TRUE (kits::samePath (t / "link", real.getChildFile ("..").getChildFile ("real")));
    EXPECT_TRUE (kits::samePath (t / "gone", t / "gone")); // equal as paths even when missing
    EXPECT_FALSE (kits::samePath (t / "gone", t / "other"));
    EXPECT_FALSE (kits::samePath (real, t.get()));
    // An empty File stands for "no kit", so it has to differ from a real folder yet equal another
    // empty one.
    EXPECT_FALSE (kits::samePath (real, juce::File()));
    EXPECT_TRUE (kits::samePath (juce::File(), juce::File()));

    EXPECT_EQ (kits::canonicalForm (t / "link").getFullPathName(), kits::canonicalForm (real).getFullPathName());
    // A path that does not exist has nothing to resolve and comes back unchanged, which keeps
    // vanished folders comparable.
    EXPECT_EQ (kits::canonicalForm (t / "gone"), t / "gone");
    // Only A to Z are lowered: the two-byte É in the middle stays as it is while ABC becomes abc.
    EXPECT_EQ (kits::lowerAscii (juce::String::fromUTF8 ("ABC-\xc3\x89z")), juce::String::fromUTF8 ("abc-\xc3\x89z"));
}

TEST (KitRootsFile, RoundTripAndReadingRules)
{
    ScopedAppData data;
    TempFolder t;
    (t / "a").createDirectory();
    (t / "b").createDirectory();

    EXPECT_TRUE (kits::readKitRoots().empty()); // missing file

    EXPECT_TRUE (kits::addKitRoot (t / "a"));
    EXPECT_TRUE (kits::addKitRoot (t / "b"));
    EXPECT_FALSE (kits::addKitRoot (t / "a"));       // already there
    EXPECT_FALSE (kits::addKitRoot (t / "missing")); // only existing folders
    ASSERT_TRUE (symlink (t / "a", t / "a-link"));
    EXPECT_FALSE (kits::addKitRoot (t / "a-link")); // the same folder by another path
    // Roots come back in the order they were added, and the refused link has not replaced the
    // spelling stored first.
    EXPECT_EQ (pathsOf (kits::readKitRoots()), pathsOf ({ t / "a", t / "b" }));

    auto xml = juce::parseXML (data.file ("kit-roots-v83.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KitRoots");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "Root");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("path"), (t / "b").getFullPathName());

    // Any child tag counts; relative and empty paths are dropped.
    ASSERT_TRUE (
        data.file ("kit-roots-v83.xml")
            .replaceWithText ("<KitRoots><Other path=\"" + (t / "b").getFullPathName() +
                              "\"/><Root path=\"relative/x\"/><Root/><Root path=\"/no/such/folder\"/></KitRoots>"));
    // Reading is looser than adding: addKitRoot refuses a missing folder, but an absolute path
    // already in the file is returned even if nothing exists there. Of the four entries, the
    // relative one and the one without a path go, leaving two.
    EXPECT_EQ (pathsOf (kits::readKitRoots()), pathsOf ({ t / "b", juce::File ("/no/such/folder") }));

    // Truncated XML counts as no saved roots rather than as an error.
    ASSERT_TRUE (data.file ("kit-roots-v83.xml").replaceWithText ("<KitRoots><Root path="));
    EXPECT_TRUE (kits::readKitRoots().empty());
}

TEST (LastKitFile, HoldsThePathWithoutLineEnd)
{
    ScopedAppData data;
    TempFolder t;
    // The literal is split because a hex escape takes every hex digit that follows: joined up,
    // \xad and the letter a would be read as the single escape \xada.
    const auto kit = makeKit (t.get().getChildFile (juce::String::fromUTF8 ("Bater\xc3\xad"
                                                                            "a")));

    kits::writeLastKit (kit);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (data.file ("kit-v41.txt").loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), kit.getFullPathName()); // UTF-8, no byte-order mark, no line end
    // The í takes two bytes in UTF-8, so the size is compared in bytes, not characters. An added
    // mark or line end would make the file larger.
    EXPECT_EQ (bytes.getSize(), kit.getFullPathName().getNumBytesAsUTF8());
    EXPECT_EQ (kits::lastKitToReload(), kit);

    // Choosing the built-in kit empties the file rather than deleting it, and an empty file reads
    // back as an empty File.
    kits::writeLastKit ({}); // "Studio Default"
    EXPECT_TRUE (data.file ("kit-v41.txt").existsAsFile());
    EXPECT_EQ (data.file ("kit-v41.txt").getSize(), 0);
    EXPECT_EQ (kits::lastKitToReload(), juce::File());

    // Blanks and a line end around the path are trimmed on reading, so a file edited by hand still
    // finds its kit.
    ASSERT_TRUE (data.file ("kit-v41.txt").replaceWithText ("  " + kit.getFullPathName() + " \r\n"));
    EXPECT_EQ (kits::readLastKitText(), kit.getFullPathName());
    EXPECT_EQ (kits::lastKitToReload(), kit);
}

TEST (LastKitFile, AVanishedKitStartsTheBuiltInKit)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = makeKit (t / "Gone");
    kits::writeLastKit (kit);
    kit.deleteRecursively();

    EXPECT_EQ (kits::lastKitToReload(), juce::File());
    ASSERT_TRUE (data.file ("kit-v41.txt").replaceWithText ("relative/kit"));
    EXPECT_EQ (kits::lastKitToReload(), juce::File());

    // The vanished kit is still preferred by path, but discovery finds nothing there.
    kits::DiscoveryPlaces places;
    places.preferredKit = kits::preferredKit ({}, kit.getFullPathName());
    EXPECT_EQ (places.preferredKit, kit);
    EXPECT_TRUE (kits::discoverKits (places).empty());
    auto list = kits::buildKitList ({});
    EXPECT_TRUE (list.empty());
    // Id 1 is the built-in kit, so it is valid even when the list holds no kits.
    EXPECT_EQ (kits::comboIdForKit (list, {}), 1);
}

TEST (KitScan, RootsKitsTemplatesAndDepth)
{
    TempFolder t;
    makeKit (t / "root/B");
    makeKit (t / "root/A");
    (t / "root/NotAKit/snare").createDirectory();
    makeKit (t / "root/deep/Inner"); // two levels down: not searched
    makeKit (t / "root/kit-template/T1");
    makeKit (t / "root/kits/K2");
    makeKit (t / "root/kits/K1");

    // Kits directly in the root come first, then those in "kit-template", then those in "kits",
    // each group sorted by name. B and K2 are created before A and K1, so creation order does not
    // match the expected result. NotAKit has a slot folder but no WAV, and is left out.
    EXPECT_EQ (namesOf (kits::scanKitRoot (t / "root")), (std::vector<juce::String> { "A", "B", "T1", "K1", "K2" }));

    // A root that is itself a kit is the only result, not its sub-folders.
    const auto kit = makeKit (t / "solo");
    makeKit (t / "solo/kits/Sub");
    EXPECT_EQ (pathsOf (kits::scanKitRoot (kit)), pathsOf ({ kit }));

    // "kits" that is itself a kit is listed once.
    makeKit (t / "other/kits");
    // This folder is reached twice, as a direct child of the root and as the "kits" container, so
    // the scan must drop the repeat.
    EXPECT_EQ (pathsOf (kits::scanKitRoot (t / "other")), pathsOf ({ t / "other/kits" }));

    EXPECT_TRUE (kits::scanKitRoot (t / "missing").empty());
}

TEST (KitDiscovery, OrderSourcesAndDuplicates)
{
    TempFolder t;
    const auto standard = t / "data/kits";
    makeKit (standard.getChildFile ("Std"));
    const auto preferred = makeKit (t / "pref/Mine");
    makeKit (t / "pref/Neighbour");
    makeKit (t / "saved/Saved");
    const auto rootKit = makeKit (t / "rootkit");

    kits::DiscoveryPlaces places;
    places.standardKits = standard;
    places.preferredKit = preferred;
    // A saved root listed twice, once through another path, is scanned once; the kit given
    // as a root is listed once.
    places.savedRoots = { t / "saved", t / "saved/../saved", rootKit, t / "missing" };

    auto found = kits::discoverKits (places);
    // The preferred kit leads, followed by the other kits beside it, the standard folder and then
    // the saved roots in their given order. Mine also lies in the folder searched for neighbours
    // but appears once, and the missing root adds nothing.
    EXPECT_EQ (namesOf (found), (std::vector<juce::String> { "Mine", "Neighbour", "Std", "Saved", "rootkit" }));
}

TEST (KitDiscovery, StartFoldersAndTheirAncestors)
{
    TempFolder t;
    makeKit (t / "a/b/kits/FromB");
    makeKit (t / "a/kit-template/FromA");
    makeKit (t / "a/b/c/d/e/f/kits/InReach"); // the fifth ancestor of the executable's folder
    makeKit (t / "a/b/c/d/e/kits/TooHigh");   // the sixth: not searched
    (t / "a/b/c/d/e/f/g/h/i/j/k").createDirectory();

    kits::DiscoveryPlaces places;
    places.workingDirectory = t / "a/b/c";
    places.executableFolder = t / "a/b/c/d/e/f/g/h/i/j/k";
    auto found = kits::discoverKits (places);
    // The working directory's ancestors are searched before the executable's, nearest first: b
    // gives FromB, then a gives FromA. From k, the ancestors are j, i, h, g and f, so f is the
    // fifth and e is already out of reach.
    EXPECT_EQ (namesOf (found), (std::vector<juce::String> { "FromB", "FromA", "InReach" }));
}

// A "-v" suffix on a known prefix is enough by itself; otherwise the folder needs a build file.
// Letter case is ignored in the folder name, but the prefix must stand at the start, so
// "my-ombrelux-v2" fails.
TEST (KitDiscovery, ApplicationFolderNames)
{
    struct Case
    {
        const char* name;
        const char* buildFile; // a regular file created inside, or null
        bool isApp;
    } cases[] = {
        { "ombrelux", nullptr, false },           { "ombrelux", "CMakeLists.txt", true },
        { "Ombrelux Tools", "build.ps1", true },  { "ombrelux", "cmakelists.txt", false },
        { "ombrelux-v2", nullptr, true },         { "OMBRELUX-V", nullptr, true },
        { "TiskalonStudio-v1.2", nullptr, true }, { "tiskalon studio-v3", nullptr, true },
        { "tiskalon studio", nullptr, false },    { "TiskalonStudio_src", "CMakeLists.txt", true },
        { "my-ombrelux-v2", nullptr, false },     { "tiskalon", "CMakeLists.txt", false },
    };

    for (auto& c : cases)
    {
        // Several cases reuse the name "ombrelux", so each needs a fresh parent: a CMakeLists.txt
        // left by an earlier case would turn an expected false into true.
        TempFolder t;
        const auto w = t.get().getChildFile (c.name);
        w.createDirectory();
        if (c.buildFile != nullptr)
            w.getChildFile (c.buildFile).create();
        // On a case-insensitive file system the lower-case build file would match.
        if (c.buildFile != nullptr && juce::String (c.buildFile) == "cmakelists.txt" &&
            ! juce::File::areFileNamesCaseSensitive())
            continue;
        EXPECT_EQ (kits::isApplicationFolder (w), c.isApp) << c.name << " / " << (c.buildFile ? c.buildFile : "-");
    }

    TempFolder t;
    (t / "ombrelux/CMakeLists.txt").createDirectory(); // a folder of that name does not count
    EXPECT_FALSE (kits::isApplicationFolder (t / "ombrelux"));
}

TEST (KitDiscovery, SiblingInstallationsNewestFirstByName)
{
    TempFolder t;
    const auto apps = t / "apps";
    makeKit (apps.getChildFile ("ombrelux-v2/kits/Rock"));
    makeKit (apps.getChildFile ("ombrelux-v1/kits/Old"));
    makeKit (apps.getChildFile ("ombrelux-v1/kits/Rock")); // same name as one already listed
    makeKit (apps.getChildFile ("ombrelux-v3/kit-template/New"));
    makeKit (apps.getChildFile ("Ombrelux/Ombrelux-v9/kits/Nested"));
    makeKit (apps.getChildFile ("Ombrelux/plain/kits/Ignored"));
    makeKit (apps.getChildFile ("unrelated/kits/Other"));
    (apps.getChildFile ("ombrelux-v2/bin")).createDirectory();

    kits::DiscoveryPlaces places;
    places.workingDirectory = apps.getChildFile ("ombrelux-v2/bin");
    auto found = kits::discoverKits (places);
    // Rock comes first because its installation is an ancestor of the working directory. The
    // siblings follow in descending name order, v3 before v1, where v1's own Rock is dropped as a
    // repeated name. Nested comes last, from a versioned folder inside "Ombrelux"; "plain" is no
    // application folder and is passed over.
    EXPECT_EQ (namesOf (found), (std::vector<juce::String> { "Rock", "New", "Old", "Nested" }));
    EXPECT_TRUE (kits::samePath (found[0], apps.getChildFile ("ombrelux-v2/kits/Rock")));
}

TEST (KitList, SortedByNameWithTwoLevelUpLabelsForDuplicates)
{
    TempFolder t;
    makeKit (t / "A/kits/R");
    makeKit (t / "B/kits/r");
    makeKit (t / "B/kits/Jazz");
    makeKit (t / "A/kits/alpha");

    kits::DiscoveryPlaces places;
    places.savedRoots = { t / "B/kits", t / "A/kits" };
    auto list = kits::buildKitList (kits::discoverKits (places));
    // R and r count as the same name despite their case, so both labels gain the folder two levels
    // up: A/kits/R becomes "R (A)".
    EXPECT_EQ (labelsOf (list), (std::vector<juce::String> { "alpha", "Jazz", "R (A)", "r (B)" }));

    EXPECT_EQ (kits::comboIdForKit (list, {}), 1);
    // A kit's id is its list index plus 2, since 1 is taken: Jazz at index 1 gives 3. A kit that
    // is not listed falls back to 1.
    EXPECT_EQ (kits::comboIdForKit (list, t / "B/kits/Jazz"), 3);
    EXPECT_EQ (kits::comboIdForKit (list, t / "B/kits/../kits/r"), 5);
    EXPECT_EQ (kits::comboIdForKit (list, t / "elsewhere"), 1);

    EXPECT_EQ (kits::kitForComboId (list, 1), juce::File());
    EXPECT_EQ (kits::kitForComboId (list, 3), list[1].folder);
    EXPECT_EQ (kits::kitForComboId (list, 5), list[3].folder);
    // With four kits the valid ids run from 1 to 5, so 6 is the first one past the end. A bad id
    // gives no value, unlike id 1, which gives an empty File.
    for (int bad : { 0, -1, 6, 100 })
        EXPECT_FALSE (kits::kitForComboId (list, bad).has_value()) << bad;
}

TEST (KitList, FindUsesTheDataFolderAndSavedRoots)
{
    ScopedAppData data;
    TempFolder t;
    makeKit (kits::standardKitsFolder().getChildFile ("InData"));
    makeKit (t / "roots/Saved");
    kits::addKitRoot (t / "roots");
    const auto last = makeKit (t / "elsewhere/Last");
    // The folder "elsewhere" is never saved as a root, so Last can be found here only through the
    // last-kit file.
    kits::writeLastKit (last);

    auto labels = labelsOf (kits::findKitList ({}));
    // Presence is checked rather than the exact list, so kits found in other places do not fail
    // the test.
    for (auto* expected : { "InData", "Saved", "Last" })
        EXPECT_NE (std::find (labels.begin(), labels.end(), expected), labels.end()) << expected;
}

TEST (ChosenFolder, KitFolderOfKitsOrNothing)
{
    ScopedAppData data;
    TempFolder t;

    const auto kit = makeKit (t / "OneKit");
    EXPECT_EQ (kits::examineChosenFolder (kit).action, kits::ChosenFolder::Action::loadKit);
    EXPECT_TRUE (kits::readKitRoots().empty()); // loading adds the parent, not choosing

    (t / "Empty").createDirectory();
    auto none = kits::examineChosenFolder (t / "Empty");
    EXPECT_EQ (none.action, kits::ChosenFolder::Action::noKits);
    EXPECT_EQ (none.status, "Sin kits WAV compatibles en esa carpeta");
    EXPECT_TRUE (kits::readKitRoots().empty());

    const auto many = t / "Many";
    for (auto* name : { "K1", "K2", "K3" })
        makeKit (many.getChildFile (name));
    auto found = kits::examineChosenFolder (many);
    EXPECT_EQ (found.action, kits::ChosenFolder::Action::kitsFound);
    EXPECT_EQ (found.kitCount, 3);
    EXPECT_EQ (found.status, "3 kits encontrados. Selecciona uno.");
    // The chosen folder itself is saved as the root, not its three kits, which is why the list
    // built next finds them without a call to addKitRoot.
    EXPECT_EQ (pathsOf (kits::readKitRoots()), pathsOf ({ many }));

    auto labels = labelsOf (kits::findKitList ({}));
    for (auto* expected : { "K1", "K2", "K3" })
        EXPECT_NE (std::find (labels.begin(), labels.end(), expected), labels.end()) << expected;

    // A folder that does not exist is told apart from an existing one without kits, which gives
    // noKits and a status text.
    EXPECT_EQ (kits::examineChosenFolder (t / "missing").action, kits::ChosenFolder::Action::none);
}
