#pragma once

#include <juce_core/juce_core.h>

/** Unpacking a Hydrogen kit download (".h2drumkit": a tar archive, usually compressed
    with gzip, holding the kit's folder with its "drumkit.xml") so that the kit import can
    read it like a folder.

    An archive is outside input: nothing it holds may land outside the folder it is
    unpacked into, and it may not fill the disk. Any thread; nothing here keeps state. */
namespace kitarchive
{
/** The caps on what one archive may unpack to. */
struct Limits
{
    int maxEntries = 4096;                          // files and folders (kits hold a few hundred)
    juce::int64 maxEntryBytes = 512ll << 20;        // one file, as claimed and as read
    juce::int64 maxTotalBytes = 4ll << 30;          // all files together
    double maxRatio = 100.0;                        // unpacked bytes per byte of the archive
    juce::int64 ratioAllowanceBytes = 1ll << 20;    // unpacked bytes allowed whatever the ratio
};

/** What unpack did. */
struct Unpacked
{
    bool ok = false;
    int files = 0;
    juce::int64 bytes = 0;
    juce::String problem; // why it was refused, in Spanish, when not ok
};

/** True for a file name ending in ".h2drumkit" (any case). */
bool isKitArchive (const juce::File& file);

/** Unpacks the archive into the folder (created; it should be new and empty). Refused,
    with the folder's content removed again: an entry with an absolute path or a ".."
    component, a symbolic or hard link, a device or any other entry that is not a plain
    file or folder, more entries than the cap, an entry claimed or found larger than its
    cap, more bytes in all than the cap or than the ratio allows, and a damaged archive. */
Unpacked unpack (const juce::File& archive, const juce::File& into, const Limits& limits = {});

/** Where an unpacked kit's "drumkit.xml" is: in the folder itself or in one folder
    below it (a kit archive holds the kit's folder). Empty when there is none. */
juce::File findDrumkitXml (const juce::File& unpackedFolder);
} // namespace kitarchive
