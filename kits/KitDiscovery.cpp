/*
 * Finds kit folders on disk, turns them into the labelled list with its combo-box ids, and keeps
 * the small files that store the extra roots and the last kit. findKitList gathers the places,
 * discoverKits runs them through one Discovery object in a fixed order, and buildKitList sorts and
 * labels what came out. scanKitRoot looks inside a root, both for that search and for
 * examineChosenFolder. Paths are compared with samePath, so a folder reached by two spellings
 * counts once. The std::filesystem queries take an error_code, so a missing or unreadable folder
 * does not throw.
 */
#include "kits/KitDiscovery.h"

#include "core/AppDataFolder.h"
#include "core/PathIdentity.h"
#include "core/SettingsFile.h"
#include "kits/KitLoader.h"

#include <algorithm>
#include <filesystem>

namespace kits
{
namespace fs = std::filesystem;

namespace
{
// Goes through UTF-8 on purpose: a plain std::string would be read in the system's code page on
// Windows and break names with accents.
fs::path toPath (const juce::File& f)
{
    return fs::u8path (f.getFullPathName().toStdString());
}

juce::File fromPath (const fs::path& p)
{
    return juce::File (juce::String::fromUTF8 (p.u8string().c_str()));
}

bool isFolder (const juce::File& f)
{
    if (f.getFullPathName().isEmpty())
        return false;
    std::error_code ec;
    return fs::is_directory (toPath (f), ec);
}

/** Entries of a folder sorted by path; a folder that cannot be listed is empty. */
std::vector<fs::path> sortedEntries (const juce::File& folder)
{
    std::vector<fs::path> entries;
    if (folder.getFullPathName().isEmpty())
        return entries;

    std::error_code ec;
    fs::directory_iterator it (toPath (folder), ec);
    if (ec)
        return entries;

    // An error while advancing ends the walk but keeps the entries read so far.
    for (const fs::directory_iterator end; it != end; it.increment (ec))
    {
        if (ec)
            break;
        entries.push_back (it->path());
    }
    // The system lists entries in no fixed order; sorting makes the result, and which of two
    // same-named kits is met first, repeatable.
    std::sort (entries.begin(), entries.end());
    return entries;
}

std::string lowerName (const juce::File& f)
{
    return lowerAscii (f.getFileName()).toStdString();
}

bool startsWithAny (const std::string& name, std::initializer_list<const char*> prefixes)
{
    for (auto* p : prefixes)
        if (name.rfind (p, 0) == 0)
            return true;
    return false;
}

// Expects a name from lowerName: the prefixes are lower case and the comparison is exact.
bool isVersionedName (const std::string& lower)
{
    return startsWithAny (lower, { "ombrelux-v", "tiskalonstudio-v", "tiskalon studio-v" });
}

bool isFamilyName (const std::string& lower)
{
    return startsWithAny (lower, { "ombrelux", "tiskalonstudio", "tiskalon studio" });
}

bool containsRegularFile (const juce::File& folder, const char* name)
{
    std::error_code ec;
    return fs::is_regular_file (toPath (folder) / name, ec);
}

bool contains (const std::vector<juce::File>& list, const juce::File& f)
{
    return std::any_of (list.begin(), list.end(), [&] (const juce::File& g) { return samePath (f, g); });
}

juce::File parentOf (const juce::File& f)
{
    return f.getParentDirectory();
}

/** The two operations discovery is built from, with the roots seen in this run. */
struct Discovery
{
    std::vector<juce::File> result;
    // Canonical forms, so that a root reached through a link or from both start folders is scanned
    // once.
    std::vector<juce::File> rootsSeen;

    // Adds a kit unless its path is already listed. With byName, a kit whose lowered folder name
    // matches also blocks it: once "Rock" is in the result, another installation's "rock" is left
    // out, though it is a different folder.
    void addKit (const juce::File& path, bool byName)
    {
        if (! isKitFolder (path) || contains (result, path))
            return;

        if (byName)
        {
            const auto name = lowerName (path);
            for (auto& k : result)
                if (lowerName (k) == name)
                    return;
        }
        result.push_back (path);
    }

    void addRoot (const juce::File& folder, bool byName)
    {
        if (! isFolder (folder))
            return;

        const auto canonical = canonicalForm (folder);
        if (contains (rootsSeen, canonical))
            return;

        // Recorded whatever byName says, so the first call for a root decides how its kits are
        // matched. The scan then uses the folder as given, so kits keep the caller's spelling.
        rootsSeen.push_back (canonical);
        for (auto& kit : scanKitRoot (folder))
            addKit (kit, byName);
    }
};
} // namespace

//==============================================================================
bool samePath (const juce::File& a, const juce::File& b)
{
    const auto& pa = a.getFullPathName();
    const auto& pb = b.getFullPathName();
    if (pa.isEmpty() || pb.isEmpty())
        return pa.isEmpty() && pb.isEmpty();

    // Also a folder that is not there (a stored kit now missing) spelt otherwise.
    if (pathidentity::same (pa, pb))
        return true;

    const auto fa = toPath (a), fb = toPath (b);
    if (fa == fb)
        return true;

    // The last resort asks the file system, which sees through links. When a path is missing the
    // answer is no, and the two count as different.
    std::error_code ec;
    return fs::equivalent (fa, fb, ec) && ! ec;
}

juce::File canonicalForm (const juce::File& f)
{
    if (f.getFullPathName().isEmpty())
        return f;

    std::error_code ec;
    auto c = fs::canonical (toPath (f), ec);
    return ec ? f : fromPath (c);
}

juce::String lowerAscii (const juce::String& text)
{
    auto s = text.toStdString();
    // Working byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all above
    // 0x7f and cannot fall between 'A' and 'Z'. "CAÑA" becomes "caÑa".
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char (c - 'A' + 'a');
    return juce::String::fromUTF8 (s.c_str(), (int) s.size());
}

juce::File standardKitsFolder()
{
    return appdata::appDataFile (appdata::kitsFolder);
}

//==============================================================================
std::vector<juce::File> readKitRoots()
{
    std::vector<juce::File> roots;
    const auto file = appdata::appDataFile (appdata::kitRootsFile);

    // The guarded reader: the framework's own file parser runs past the end of a file that
    // stops inside a UTF-8 sequence, never returns on some processing instructions and
    // recurses once per level; a damaged file is moved aside.
    auto xml = settings::readDataFileXml (file);
    if (xml == nullptr)
        return roots;

    for (auto* child : xml->getChildIterator())
    {
        // The child's tag is not looked at. A relative path is skipped, since its meaning would
        // depend on the working directory.
        const auto path = child->getStringAttribute ("path");
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            roots.emplace_back (path);
    }
    return roots;
}

void writeKitRoots (const std::vector<juce::File>& roots)
{
    juce::XmlElement xml ("KitRoots");
    for (auto& r : roots)
        xml.createNewChildElement ("Root")->setAttribute ("path", r.getFullPathName());

    settings::replaceFileAtomically (appdata::appDataFile (appdata::kitRootsFile), xml.toString());
}

bool addKitRoot (const juce::File& folder)
{
    if (! isFolder (folder))
        return false;

    auto roots = readKitRoots();
    if (contains (roots, folder))
        return false;

    roots.push_back (folder);
    writeKitRoots (roots);
    return true;
}

juce::String readLastKitText()
{
    return settings::loadText (appdata::appDataFile (appdata::lastKitFile)).trim();
}

void writeLastKit (const juce::File& kitFolder)
{
    // Replaced whole, never truncated in place: a crash mid-write keeps the previous
    // choice. An empty file is what records the built-in kit.
    settings::replaceFileAtomically (appdata::appDataFile (appdata::lastKitFile), kitFolder.getFullPathName());
}

juce::File lastKitToReload()
{
    const auto text = readLastKitText();
    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return {};

    const juce::File kit (text);
    return kit.isDirectory() ? kit : juce::File();
}

//==============================================================================
std::vector<juce::File> scanKitRoot (const juce::File& folder)
{
    if (isKitFolder (folder))
        return { folder };

    std::vector<juce::File> kits;
    auto add = [&kits] (const juce::File& k)
    {
        // "kits" and "kit-template" are entries of the folder too; list each kit once.
        if (! contains (kits, k))
            kits.push_back (k);
    };

    for (auto& entry : sortedEntries (folder))
    {
        const auto f = fromPath (entry);
        if (isKitFolder (f))
            add (f);
    }

    // These two are looked into one level deeper, after the direct entries. Example: a root
    // holding the kits "Rock" and "kits/Jazz" gives Rock, then Jazz. A subfolder that is itself a
    // kit is not opened; one that does not exist lists as empty.
    for (auto* sub : { "kit-template", "kits" })
    {
        const auto inner = folder.getChildFile (sub);
        if (isKitFolder (inner))
        {
            add (inner);
            continue;
        }
        for (auto& entry : sortedEntries (inner))
        {
            const auto f = fromPath (entry);
            if (isKitFolder (f))
                add (f);
        }
    }
    return kits;
}

bool isApplicationFolder (const juce::File& folder)
{
    const auto name = lowerName (folder);
    if (isVersionedName (name))
        return true;

    return isFamilyName (name) &&
           (containsRegularFile (folder, "CMakeLists.txt") || containsRegularFile (folder, "build.ps1"));
}

std::vector<juce::File> discoverKits (const DiscoveryPlaces& places)
{
    Discovery d;

    if (isKitFolder (places.preferredKit))
    {
        // The order of these steps is the order of the result. The preferred kit goes in first,
        // then its parent is scanned for its neighbours; addKit drops the second sighting.
        d.addKit (places.preferredKit, false);
        d.addRoot (parentOf (places.preferredKit), false);
    }

    d.addRoot (places.standardKits, false);

    for (auto& root : places.savedRoots)
        d.addRoot (root, false);

    std::vector<juce::File> applicationFolders;
    for (auto& start : { places.workingDirectory, places.executableFolder })
    {
        if (start.getFullPathName().isEmpty())
            continue;

        auto w = start;
        // The start folder and up to five of its parents: from /a/b/c/d/e/f/g the last one
        // searched is /a/b.
        for (int level = 0; level < 6; ++level)
        {
            d.addRoot (w.getChildFile ("kit-template"), false);
            d.addRoot (w.getChildFile ("kits"), false);

            if (isApplicationFolder (w) && ! contains (applicationFolders, w))
                applicationFolders.push_back (w);

            const auto parent = parentOf (w);
            // The parent of a file-system root is the root itself, so an unchanged path means the
            // top is reached.
            if (parent.getFullPathName().isEmpty() || parent.getFullPathName() == w.getFullPathName())
                break;
            w = parent;
        }
    }

    // Sibling installations and versions, newest-named first; their kits are added by
    // name so that a kit already listed is not offered again.
    for (auto& app : applicationFolders)
    {
        // The siblings are the entries of the parent folder. addKit keeps the first kit of each
        // name here, so this order decides whose copy is listed.
        auto entries = sortedEntries (parentOf (app));
        std::reverse (entries.begin(), entries.end());

        for (auto& entryPath : entries)
        {
            const auto e = fromPath (entryPath);
            if (samePath (e, app) || ! isFamilyName (lowerName (e)))
                continue;

            d.addRoot (e.getChildFile ("kit-template"), true);
            d.addRoot (e.getChildFile ("kits"), true);

            if (! isFolder (e))
                continue;

            // A family folder may hold versioned folders of its own; only that one level is
            // searched.
            for (auto& subPath : sortedEntries (e))
            {
                const auto s = fromPath (subPath);
                if (isFolder (s) && isVersionedName (lowerName (s)))
                {
                    d.addRoot (s.getChildFile ("kit-template"), true);
                    d.addRoot (s.getChildFile ("kits"), true);
                }
            }
        }
    }

    return d.result;
}

//==============================================================================
std::vector<KitListItem> buildKitList (std::vector<juce::File> candidates)
{
    struct Keyed
    {
        std::string name;
        fs::path path;
        juce::File folder;
    };

    std::vector<Keyed> keyed;
    keyed.reserve (candidates.size());
    for (auto& c : candidates)
        keyed.push_back ({ lowerName (c), toPath (c), c });

    std::sort (keyed.begin(), keyed.end(),
               [] (const Keyed& a, const Keyed& b) { return a.name != b.name ? a.name < b.name : a.path < b.path; });

    std::vector<KitListItem> list;
    list.reserve (keyed.size());
    for (auto& k : keyed)
    {
        // The count includes the kit itself, so 1 means the name is unique. Example:
        // /x/A/kits/Rock and /x/B/kits/Rock become "Rock (A)" and "Rock (B)"; the direct parent,
        // "kits", would be the same for both.
        const auto shared =
            std::count_if (keyed.begin(), keyed.end(), [&] (const Keyed& o) { return o.name == k.name; });
        auto label = k.folder.getFileName();
        if (shared > 1)
            label << " (" << k.folder.getParentDirectory().getParentDirectory().getFileName() << ")";
        list.push_back ({ k.folder, label, {} });
    }
    return list;
}

juce::File preferredKit (const juce::File& currentKit, const juce::String& lastKitText)
{
    if (isFolder (currentKit))
        return currentKit;
    // The saved path is returned without checking that it exists; discoverKits tests it with
    // isKitFolder before using it.
    if (lastKitText.isNotEmpty() && juce::File::isAbsolutePath (lastKitText))
        return juce::File (lastKitText);
    return {};
}

std::vector<KitListItem> findKitList (const juce::File& currentKit)
{
    DiscoveryPlaces places;
    places.standardKits = standardKitsFolder();
    places.workingDirectory = juce::File::getCurrentWorkingDirectory();
    places.executableFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    places.preferredKit = preferredKit (currentKit, readLastKitText());
    places.savedRoots = readKitRoots();
    return buildKitList (discoverKits (places));
}

int comboIdForKit (const std::vector<KitListItem>& list, const juce::File& currentKit)
{
    if (currentKit.getFullPathName().isEmpty())
        return 1;

    // Ids are the index plus 2 because 1 is taken by the built-in kit and a JUCE combo box uses 0
    // for no selection.
    for (size_t i = 0; i < list.size(); ++i)
        if (samePath (list[i].folder, currentKit))
            return (int) i + 2;
    return 1;
}

std::optional<juce::File> kitForComboId (const std::vector<KitListItem>& list, int id)
{
    if (id == 1)
        return juce::File();
    // With two kits, ids 2 and 3 give list[0] and list[1], and 4 gives nothing. An empty File
    // already means the built-in kit, which is why "nothing" needs the optional.
    if (id >= 2 && id - 2 < (int) list.size())
        return list[(size_t) (id - 2)].folder;
    return std::nullopt;
}

//==============================================================================
ChosenFolder examineChosenFolder (const juce::File& folder)
{
    ChosenFolder c;
    if (! isFolder (folder))
        return c;

    if (isKitFolder (folder))
    {
        c.action = ChosenFolder::Action::loadKit;
        return c;
    }

    // Scanned before it is saved, so a folder without kits does not enter the roots.
    const auto found = scanKitRoot (folder);
    if (found.empty())
    {
        c.action = ChosenFolder::Action::noKits;
        c.status = "Sin kits WAV compatibles en esa carpeta";
        return c;
    }

    // The return value is not needed: a root saved earlier still counts as kitsFound.
    addKitRoot (folder);
    c.action = ChosenFolder::Action::kitsFound;
    c.kitCount = (int) found.size();
    c.status = juce::String (c.kitCount) + " kits encontrados. Selecciona uno.";
    return c;
}
} // namespace kits
