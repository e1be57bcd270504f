#include "kits/KitArchive.h"
#include "kits/KitDiscovery.h"
#include "kits/KitFixtures.h"
#include "kits/KitImport.h"
#include "kits/TarFixtures.h"

#include <gtest/gtest.h>

using kitfixtures::TempFolder;
using tarfixtures::Entry;

namespace
{
/** A small kit of Debian's hydrogen-drumkits package. */
const juce::File debianKit ("/usr/share/hydrogen/data/drumkits/HardElectro1");

juce::StringArray relativeFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

juce::MemoryBlock bytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

juce::File writeArchive (const juce::File& file, const std::vector<Entry>& entries)
{
    const auto packed = tarfixtures::tarGz (entries);
    file.replaceWithData (packed.getData(), packed.getSize());
    return file;
}
} // namespace

// A kit download packed from a kit of Debian's package imports exactly as its folder does.
TEST (KitArchive, AnArchiveOfADebianKitImportsLikeItsFolder)
{
    if (! debianKit.getChildFile ("drumkit.xml").existsAsFile())
        GTEST_SKIP() << "needs Debian's hydrogen-drumkits";

    TempFolder t;
    const auto archive = writeArchive (t / "HardElectro1.h2drumkit", tarfixtures::entriesOfFolder (debianKit));

    const auto fromFolder = kitimport::importKit (debianKit, t / "from-folder");
    const auto fromArchive = kitimport::importKit (archive, t / "from-archive");
    ASSERT_TRUE (fromFolder.succeeded()) << fromFolder.report.joinIntoString ("\n");
    ASSERT_TRUE (fromArchive.succeeded()) << fromArchive.report.joinIntoString ("\n");
    EXPECT_EQ (fromArchive.samplesWritten, fromFolder.samplesWritten);
    EXPECT_EQ (fromArchive.kitFolder.getFileName(), fromFolder.kitFolder.getFileName());
    EXPECT_EQ (relativeFiles (fromArchive.kitFolder), relativeFiles (fromFolder.kitFolder)); // same slots and layers

    // Only the kit is left in the destination: the unpacked archive went away.
    EXPECT_EQ ((t / "from-archive").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // An import cut short after unpacking leaves only its hidden work folder, which no kit
    // list takes for a kit.
    ASSERT_TRUE (kitarchive::unpack (archive, t / "cut/.importando-1/archivo").ok);
    EXPECT_TRUE (kits::scanKitRoot (t / "cut").empty());
}

// Archives that try to write outside, link out, claim or hold too much: refused with a
// message, and nothing is left where the kit would have gone.
TEST (KitArchive, BadArchivesAreRefusedAndLeaveNothingBehind)
{
    TempFolder t;
    const auto xml = bytes ("<drumkit_info><name>Malo</name></drumkit_info>");
    const Entry kitDir { "Malo/", '5', {}, {} };
    const Entry kitXml { "Malo/drumkit.xml", '0', xml, {} };

    std::vector<Entry> manyEmpty { kitDir };
    for (int i = 0; i < 100000; ++i)
        manyEmpty.push_back ({ "Malo/e" + juce::String (i), '0', {}, {} });

    const struct
    {
        const char* what;
        std::vector<Entry> entries;
        const char* message;
    } cases[] = {
        { "climbs out with ../", { kitDir, kitXml, { "Malo/../../fuera.txt", '0', bytes ("x"), {} } }, "Ruta no permitida" },
        { "an absolute path", { kitDir, kitXml, { "/tmp/tiskalon-fuera.txt", '0', bytes ("x"), {} } }, "Ruta no permitida" },
        { "a symbolic link out", { kitDir, kitXml, { "Malo/a.wav", '2', {}, "../../../etc/passwd" } }, "Enlace no permitido" },
        { "a hard link", { kitDir, kitXml, { "Malo/b.wav", '1', {}, "/etc/passwd" } }, "Enlace no permitido" },
        { "a 10 GB entry claimed", { kitDir, kitXml, { "Malo/grande.wav", '0', {}, {}, 10ll << 30 } }, "demasiado grande" },
        { "100,000 empty entries", manyEmpty, "Demasiadas entradas" },
        { "a device", { kitDir, kitXml, { "Malo/dev", '3', {}, {} } }, "Entrada no permitida" },
        { "no tar at all", {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto dest = t / "dest";
        const auto archive = t / "malo.h2drumkit";
        if (c.entries.empty())
            archive.replaceWithText ("esto no es un archivo tar");
        else
            writeArchive (archive, c.entries);

        const auto result = kitimport::importKit (archive, dest);
        EXPECT_FALSE (result.succeeded());
        ASSERT_FALSE (result.report.isEmpty());
        EXPECT_TRUE (result.report[0].contains ("Archivo de kit rechazado")) << result.report[0];
        EXPECT_TRUE (result.report[0].contains (juce::String::fromUTF8 (c.message))) << result.report[0];
        EXPECT_EQ (dest.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0); // hidden ones too
        EXPECT_FALSE (juce::File ("/tmp/tiskalon-fuera.txt").exists());
        EXPECT_FALSE ((t / "fuera.txt").exists());
        dest.deleteRecursively();
    }
}

// The caps of the unpacked size: a file larger than the archive allows by its ratio, and
// one beyond the total, though each claims less in its header.
TEST (KitArchive, UnpackedSizeIsCappedByRatioAndTotalWhateverTheHeadersClaim)
{
    TempFolder t;
    juce::MemoryBlock zeros (4 << 20, true); // compresses about a thousandfold
    const auto archive = writeArchive (t / "ceros.h2drumkit", { { "k/drumkit.xml", '0', bytes ("<drumkit_info/>"), {} },
                                                                { "k/ceros.wav", '0', zeros, {} } });

    kitarchive::Limits ratio;
    ratio.maxRatio = 50.0;
    ratio.ratioAllowanceBytes = 64 << 10;
    auto unpacked = kitarchive::unpack (archive, t / "a", ratio);
    EXPECT_FALSE (unpacked.ok);
    EXPECT_TRUE (unpacked.problem.contains ("demasiado grande")) << unpacked.problem;
    EXPECT_FALSE ((t / "a").exists());

    kitarchive::Limits total;
    total.maxTotalBytes = 1 << 20;
    unpacked = kitarchive::unpack (archive, t / "b", total);
    EXPECT_FALSE (unpacked.ok);
    EXPECT_FALSE ((t / "b").exists());

    // Within the caps the same archive unpacks, the kit's folder one level down (zeros
    // pack far better than any sample does, past the usual ratio).
    kitarchive::Limits roomy;
    roomy.maxRatio = 1.0e6;
    unpacked = kitarchive::unpack (archive, t / "c", roomy);
    ASSERT_TRUE (unpacked.ok) << unpacked.problem;
    EXPECT_EQ (unpacked.files, 2);
    EXPECT_EQ (kitarchive::findDrumkitXml (t / "c"), (t / "c/k/drumkit.xml"));
    EXPECT_EQ ((t / "c/k/ceros.wav").getSize(), (juce::int64) zeros.getSize());
}
