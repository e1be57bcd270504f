#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>
#include <vector>

/** Writes tar archives byte by byte, so that a test can make exactly the entry it means,
    bad ones included (a path that climbs out, a link, a size claimed but never written),
    which an archiving library would refuse to write. */
namespace tarfixtures
{
struct Entry
{
    juce::String name;
    char type = '0';         // '0' file, '5' folder, '2' symbolic link, '1' hard link
    juce::MemoryBlock data;  // for files
    juce::String link;       // for links
    juce::int64 claimedSize = -1; // header size when not data's size (no data is written then)
};

inline void octal (char* field, int width, juce::uint64 value)
{
    std::snprintf (field, (size_t) width, "%0*llo", width - 1, (unsigned long long) value);
}

inline void header (juce::MemoryOutputStream& out, const Entry& e)
{
    char h[512] = {};
    std::strncpy (h, e.name.toRawUTF8(), 100);
    octal (h + 100, 8, e.type == '5' ? 0755 : 0644);
    octal (h + 108, 8, 0);
    octal (h + 116, 8, 0);
    const auto size = e.claimedSize >= 0 ? (juce::uint64) e.claimedSize : (juce::uint64) e.data.getSize();
    if (size > 077777777777ull)
    {
        // Too large for octal: the base-256 form (high bit set, big-endian binary).
        h[124] = (char) 0x80;
        for (int i = 0; i < 8; ++i)
            h[135 - i] = (char) ((size >> (8 * i)) & 0xff);
    }
    else
        octal (h + 124, 12, size);
    octal (h + 136, 12, 1700000000);
    std::memset (h + 148, ' ', 8);
    h[156] = e.type;
    std::strncpy (h + 157, e.link.toRawUTF8(), 100);
    std::memcpy (h + 257, "ustar", 6);
    std::memcpy (h + 263, "00", 2);
    unsigned sum = 0;
    for (auto c : h)
        sum += (unsigned char) c;
    std::snprintf (h + 148, 8, "%06o", sum);
    h[155] = ' ';
    out.write (h, 512);
}

/** The tar archive of the entries, gzip-compressed as Hydrogen writes its kits. */
inline juce::MemoryBlock tarGz (const std::vector<Entry>& entries)
{
    juce::MemoryOutputStream tar;
    for (auto& e : entries)
    {
        header (tar, e);
        if (e.claimedSize < 0 && e.data.getSize() > 0)
        {
            tar.write (e.data.getData(), e.data.getSize());
            const auto pad = (512 - e.data.getSize() % 512) % 512;
            tar.writeRepeatedByte (0, pad);
        }
    }
    tar.writeRepeatedByte (0, 1024);

    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream gz (packed, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gz.write (tar.getData(), tar.getDataSize());
    }
    return packed.getMemoryBlock();
}

/** The entries that pack a folder as Hydrogen does: the folder itself by its name, then
    everything below it. */
inline std::vector<Entry> entriesOfFolder (const juce::File& folder)
{
    std::vector<Entry> entries { { folder.getFileName() + "/", '5', {}, {} } };
    auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
    files.sort();
    for (auto& f : files)
    {
        const auto name = folder.getFileName() + "/" + f.getRelativePathFrom (folder);
        if (f.isDirectory())
            entries.push_back ({ name + "/", '5', {}, {} });
        else
        {
            Entry e { name, '0', {}, {} };
            f.loadFileAsData (e.data);
            entries.push_back (std::move (e));
        }
    }
    return entries;
}
} // namespace tarfixtures
