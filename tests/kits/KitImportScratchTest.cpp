// An import that fails removes its scratch folder, and scratch folders that a killed
// import left behind are removed the next time: an .h2drumkit whose drumkit.xml nested
// 60,000 levels crashed "Cargar kit" and left ".importando-<uuid>" for ever.

#include "kits/KitFixtures.h"
#include "kits/KitImport.h"
#include "kits/TarFixtures.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

using kitfixtures::TempFolder;

namespace
{
juce::MemoryBlock nestedDrumkitXml (int levels)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\"?><drumkit_info><name>Hondo</name>";
    for (int i = 0; i < levels; ++i)
        out << "<instrumentList>";
    return out.getMemoryBlock();
}

juce::File scratchOf (const juce::File& root, const char* name)
{
    const auto scratch = root.getChildFile (name);
    scratch.getChildFile ("archivo/Kit").createDirectory();
    scratch.getChildFile ("archivo/Kit/drumkit.xml").replaceWithText ("<drumkit_info/>");
    return scratch;
}
} // namespace

TEST (KitImportScratch, ANestedDrumkitXmlIsRefusedAndLeavesNothingInTheKitsFolder)
{
    TempFolder t;
    const auto archive = t / "Hondo.h2drumkit";
    const auto packed = tarfixtures::tarGz ({ { "Hondo/", '5', {}, {} }, { "Hondo/drumkit.xml", '0', nestedDrumkitXml (60000), {} } });
    ASSERT_TRUE (archive.replaceWithData (packed.getData(), packed.getSize()));
    EXPECT_LT (packed.getSize(), 4096u); // a small download

    const auto kits = t / "kits";
    const auto result = kitimport::importKit (archive, kits);
    EXPECT_FALSE (result.succeeded());
    EXPECT_TRUE (result.report.joinIntoString ("\n").contains (juce::String::fromUTF8 ("drumkit.xml no es un XML válido")))
        << result.report.joinIntoString ("\n");
    EXPECT_EQ (kits.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    // The same kit as a folder.
    const auto folder = t / "Hondo";
    ASSERT_TRUE (folder.createDirectory());
    const auto xml = nestedDrumkitXml (60000);
    ASSERT_TRUE (folder.getChildFile ("drumkit.xml").replaceWithData (xml.getData(), xml.getSize()));
    EXPECT_FALSE (kitimport::importKit (folder, kits).succeeded());
    EXPECT_EQ (kits.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST (KitImportScratch, LeftoverScratchFoldersAreRemovedButNotOneInUse)
{
    TempFolder t;
    const auto kits = t / "kits";
    const auto kit = kits.getChildFile ("Mi kit");
    ASSERT_TRUE (kit.getChildFile ("01").createDirectory());
    const auto hiddenOther = kits.getChildFile (".otra");
    ASSERT_TRUE (hiddenOther.createDirectory());

    // Killed after taking its lock: the lock file is there, nobody holds it.
    const auto killed = scratchOf (kits, ".importando-killed");
    ASSERT_TRUE (killed.getChildFile (".en-uso").create());
#if JUCE_WINDOWS
    // No lock there: only what has not changed for an hour goes.
    EXPECT_EQ (kitimport::removeLeftoverScratchFolders (kits), 0);
    EXPECT_TRUE (killed.exists());
#else
    // Killed before taking it, long ago.
    const auto early = scratchOf (kits, ".importando-early");
    ASSERT_TRUE (early.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));
    // Just made by an import about to take its lock.
    const auto starting = scratchOf (kits, ".importando-starting");
    ASSERT_TRUE (starting.setLastModificationTime (juce::Time::getCurrentTime()));

    // Held by an import that still runs.
    const auto running = scratchOf (kits, ".importando-running");
    const int fd = ::open (running.getChildFile (".en-uso").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ (kitimport::removeLeftoverScratchFolders (kits), 2);
    EXPECT_FALSE (killed.exists());
    EXPECT_FALSE (early.exists());
    EXPECT_TRUE (starting.exists());
    EXPECT_TRUE (running.exists());
    EXPECT_TRUE (kit.isDirectory());
    EXPECT_TRUE (hiddenOther.isDirectory());

    // Once that import has ended, its folder goes too.
    ::close (fd);
    EXPECT_EQ (kitimport::removeLeftoverScratchFolders (kits), 1);
    EXPECT_FALSE (running.exists());
#endif
    EXPECT_EQ (kitimport::removeLeftoverScratchFolders (t / "none"), 0);
}
