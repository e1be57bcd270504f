#include "kits/KitArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace kitarchive
{
namespace
{
struct ArchiveCloser
{
    void operator() (archive* a) const { archive_read_free (a); }
};

/** The entry's path split into its parts when it is safe to place under the folder:
    relative, without "." or ".." parts, without NUL or backslash tricks; empty when not. */
juce::StringArray safeParts (const char* pathname)
{
    if (pathname == nullptr || *pathname == '\0' || *pathname == '/')
        return {};

    const auto path = juce::String::fromUTF8 (pathname);
    // A backslash is a separator on Windows, where "..\\x" would climb out.
    juce::StringArray parts;
    parts.addTokens (path.replaceCharacter ('\\', '/'), "/", "");
    parts.removeEmptyStrings();
    if (parts.isEmpty())
        return {};

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& p = parts[i];
        if (p == "..")
            return {};
        if (p == ".")
            parts.remove (i--);
        else if (p.containsChar (':')) // a drive letter or an alternate data stream on Windows
            return {};
    }
    return parts;
}

juce::File placeOf (const juce::File& into, const juce::StringArray& parts)
{
    auto f = into;
    for (auto& p : parts)
        f = f.getChildFile (p);
    return f;
}
} // namespace

bool isKitArchive (const juce::File& file)
{
    return file.getFileName().endsWithIgnoreCase (".h2drumkit");
}

namespace
{
/** One pass over the archive with every check. Without write it only reads the headers
    (the data is skipped), so that an archive with a bad entry anywhere, or too many
    entries, is refused before anything is written; with write it also unpacks, counting
    the bytes really read against the caps. */
Unpacked pass (const juce::File& archivePath, const juce::File& into, const Limits& limits, bool write)
{
    Unpacked result;
    const auto refuse = [&] (const juce::String& why)
    {
        if (write)
            into.deleteRecursively();
        result.ok = false;
        result.problem = why;
        return result;
    };

    const auto packedBytes = archivePath.getSize();
    if (! archivePath.existsAsFile())
        return refuse ("No se encuentra el archivo");

    std::unique_ptr<archive, ArchiveCloser> reader (archive_read_new());
    if (reader == nullptr)
        return refuse ("Sin memoria");
    // Hydrogen writes tar with gzip; other compressions of tar are accepted as well.
    archive_read_support_filter_gzip (reader.get());
    archive_read_support_filter_bzip2 (reader.get());
    archive_read_support_filter_xz (reader.get());
    archive_read_support_filter_none (reader.get());
    archive_read_support_format_tar (reader.get());

    if (archive_read_open_filename (reader.get(), archivePath.getFullPathName().toRawUTF8(), 1 << 16) != ARCHIVE_OK)
        return refuse ("No es un archivo de kit legible");

    if (write && ! into.createDirectory())
        return refuse ("No se pudo crear la carpeta de trabajo");

    const auto allowedByRatio = [&] (juce::int64 bytes)
    { return (double) bytes <= limits.maxRatio * (double) packedBytes + (double) limits.ratioAllowanceBytes; };

    std::vector<char> buffer (1 << 16);
    int entries = 0;
    for (;;)
    {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header (reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return refuse (juce::String::fromUTF8 ("Archivo de kit dañado"));

        if (++entries > limits.maxEntries)
            return refuse (juce::String::fromUTF8 ("Demasiadas entradas en el archivo (más de ") + juce::String (limits.maxEntries) + ")");

        const char* name = archive_entry_pathname (entry);
        const auto parts = safeParts (name);
        if (parts.isEmpty())
        {
            // "./" alone is the archive's own top folder; anything else without safe parts
            // is an absolute path or climbs out.
            const auto raw = juce::String::fromUTF8 (name != nullptr ? name : "");
            if (raw.isNotEmpty() && raw.removeCharacters ("./").isEmpty() && ! raw.contains ("..") && raw[0] == '.')
                continue;
            return refuse ("Ruta no permitida en el archivo: " + juce::String::fromUTF8 (name != nullptr ? name : ""));
        }

        if (archive_entry_hardlink (entry) != nullptr || archive_entry_symlink (entry) != nullptr)
            return refuse ("Enlace no permitido en el archivo: " + parts.joinIntoString ("/"));

        const auto type = archive_entry_filetype (entry);
        const auto target = placeOf (into, parts);
        if (! target.isAChildOf (into))
            return refuse ("Ruta no permitida en el archivo: " + parts.joinIntoString ("/"));

        if (type == AE_IFDIR)
        {
            if (write && ! target.createDirectory())
                return refuse ("No se pudo crear " + parts.joinIntoString ("/"));
            continue;
        }
        if (type != AE_IFREG)
            return refuse ("Entrada no permitida en el archivo: " + parts.joinIntoString ("/"));

        // The size the header claims is checked before a byte is written; the bytes read
        // are counted too, since a header may claim less than follows.
        const auto claimed = archive_entry_size_is_set (entry) ? archive_entry_size (entry) : 0;
        if (claimed > limits.maxEntryBytes)
            return refuse ("Archivo demasiado grande en el kit: " + parts.joinIntoString ("/"));
        if (result.bytes + claimed > limits.maxTotalBytes || ! allowedByRatio (result.bytes + claimed))
            return refuse (juce::String::fromUTF8 ("El kit desempaquetado sería demasiado grande"));

        if (! write)
        {
            result.bytes += claimed;
            ++result.files;
            continue; // the data is skipped by the next header read
        }

        if (target.exists() || ! target.getParentDirectory().createDirectory())
            return refuse ("Entrada repetida o no permitida en el archivo: " + parts.joinIntoString ("/"));

        juce::FileOutputStream out (target);
        if (! out.openedOk())
            return refuse ("No se pudo escribir " + parts.joinIntoString ("/"));

        juce::int64 written = 0;
        for (;;)
        {
            const auto n = archive_read_data (reader.get(), buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0)
                return refuse (juce::String::fromUTF8 ("Archivo de kit dañado"));

            written += n;
            result.bytes += n;
            if (written > limits.maxEntryBytes)
                return refuse ("Archivo demasiado grande en el kit: " + parts.joinIntoString ("/"));
            if (result.bytes > limits.maxTotalBytes || ! allowedByRatio (result.bytes))
                return refuse (juce::String::fromUTF8 ("El kit desempaquetado sería demasiado grande"));
            if (! out.write (buffer.data(), (size_t) n))
                return refuse ("No se pudo escribir " + parts.joinIntoString ("/"));
        }
        out.flush();
        if (! out.getStatus().wasOk())
            return refuse ("No se pudo escribir " + parts.joinIntoString ("/"));
        ++result.files;
    }

    if (result.files == 0)
        return refuse (juce::String::fromUTF8 ("El archivo no contiene ningún fichero"));

    result.ok = true;
    return result;
}
} // namespace

Unpacked unpack (const juce::File& archivePath, const juce::File& into, const Limits& limits)
{
    if (auto checked = pass (archivePath, into, limits, false); ! checked.ok)
        return checked;

    return pass (archivePath, into, limits, true);
}

juce::File findDrumkitXml (const juce::File& unpackedFolder)
{
    const auto direct = unpackedFolder.getChildFile ("drumkit.xml");
    if (direct.existsAsFile())
        return direct;

    auto folders = unpackedFolder.findChildFiles (juce::File::findDirectories, false, "*",
                                                  juce::File::FollowSymlinks::no);
    folders.sort();
    for (auto& f : folders)
        if (const auto xml = f.getChildFile ("drumkit.xml"); xml.existsAsFile())
            return xml;
    return {};
}
} // namespace kitarchive
