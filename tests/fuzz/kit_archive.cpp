// Fuzz target: arbitrary bytes as a Hydrogen kit archive (".h2drumkit"). Unpacking never
// crashes or hangs, writes nothing outside its folder (every file it leaves lies inside,
// no link among them), keeps to its caps, and a refused archive leaves nothing at all;
// an archive that unpacks goes on through the Hydrogen reader. A whole import, failed or
// not, leaves no scratch folder in the kits folder.

#include "fuzz/FuzzSupport.h"
#include "kits/KitArchive.h"
#include "kits/KitImport.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using fuzzsupport::check;
    const auto archive = fuzzsupport::writeInput ("kit.h2drumkit", data, size);
    const auto root = fuzzsupport::scratchFolder().getChildFile ("unpack");
    const auto into = root.getChildFile ("into");
    root.deleteRecursively();
    root.createDirectory();

    kitarchive::Limits limits;
    limits.maxEntries = 64;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 2 << 20;
    const auto result = kitarchive::unpack (archive, into, limits);

    // Nothing beside the folder it unpacks into.
    check (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*") <= 1
               && root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*") == 0,
           "wrote beside its folder");
    if (! result.ok)
    {
        check (! into.exists(), "a refused archive left files");
        check (result.problem.isNotEmpty(), "refused without a reason");
        return 0;
    }

    juce::int64 total = 0;
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator (into.getFullPathName().toStdString()))
    {
        check (! e.is_symlink(), "a link was unpacked");
        if (e.is_regular_file())
        {
            check (e.file_size() <= (std::uintmax_t) limits.maxEntryBytes, "entry cap");
            total += (juce::int64) e.file_size();
            ++files;
        }
    }
    check (total <= limits.maxTotalBytes && total == result.bytes, "total cap");
    check (files == result.files && files > 0, "file count");

    if (const auto xml = kitarchive::findDrumkitXml (into); xml != juce::File())
    {
        check (xml.isAChildOf (into), "drumkit.xml outside");
        kitimport::readHydrogenKit (xml);
    }

    const auto kits = root.getChildFile ("kits");
    kitimport::importKit (archive, kits);
    check (kits.findChildFiles (juce::File::findDirectories, false, ".importando-*").isEmpty(), "scratch folder left");
    return 0;
}
