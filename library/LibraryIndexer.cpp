#include "library/LibraryIndexer.h"

#include "engine/SongFormats.h"
#include "settings/RegularFileRead.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace libraryindex
{
namespace
{
juce::String fromTagLib (const TagLib::String& text)
{
    const auto utf8 = text.to8Bit (true);
    return juce::String::fromUTF8 (utf8.data(), (int)utf8.size());
}
} // namespace

SongTags readSongTags (const juce::File& file)
{
    // TagLib takes the path in the platform's own encoding: UTF-8 bytes on Linux and
    // macOS, wide characters on Windows, so names with accents open everywhere.
#if JUCE_WINDOWS
    TagLib::FileRef ref (file.getFullPathName().toWideCharPointer(), false);
#else
    TagLib::FileRef ref (file.getFullPathName().toRawUTF8(), false);
#endif

    SongTags tags;

    if (ref.isNull() || ref.tag() == nullptr)
        return tags;

    const auto* tag = ref.tag();
    tags.title = fromTagLib (tag->title());
    tags.artist = fromTagLib (tag->artist());
    tags.album = fromTagLib (tag->album());
    return tags;
}

bool hasSongExtension (const juce::File& file)
{
    return file.hasFileExtension ("mp3;wav;flac;ogg");
}

juce::Array<juce::File> expandItems (const juce::Array<juce::File>& items, const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> files;

    for (const auto& item : items)
    {
        if (shouldStop && shouldStop())
            return {};

        if (item.isDirectory())
        {
            // Links are followed, but a link back up the tree would never end. Entry by
            // entry, so that a huge tree can be abandoned part-way.
            for (const auto& entry : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFiles,
                                                                    juce::File::FollowSymlinks::noCycles))
            {
                if (shouldStop && shouldStop())
                    return {};
                files.add (entry.getFile());
            }
        }
        else
            files.add (item);
    }

    return files;
}

LibraryTrack makeTrack (const juce::File& file, const juce::AudioFormatReader& reader, const SongTags& tags)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto& metadata = reader.metadataValues;

    LibraryTrack track;
    track.path = file.getFullPathName();

    track.title = tags.title;
    if (track.title.trim().isEmpty())
        track.title = metadata.getValue ("title", name);
    if (track.title.trim().isEmpty())
        track.title = name;

    track.artist = tags.artist.isNotEmpty() ? tags.artist : metadata.getValue ("artist", {});
    track.album = tags.album.isNotEmpty() ? tags.album : metadata.getValue ("album", {});
    track.duration = (double)reader.lengthInSamples / reader.sampleRate;
    return track;
}

std::vector<LibraryTrack> indexFiles (const juce::Array<juce::File>& items, Progress* progress,
                                      const std::function<bool()>& shouldStop)
{
    juce::AudioFormatManager formats;
    songs::registerSongFormats (formats);

    juce::Array<juce::File> songFiles;

    for (const auto& file : expandItems (items, shouldStop))
        if (hasSongExtension (file))
            songFiles.add (file);

    if (progress != nullptr)
        progress->found.store (songFiles.size());

    std::vector<LibraryTrack> found;

    for (const auto& file : songFiles)
    {
        if (shouldStop && shouldStop())
            return {};
        if (progress != nullptr)
            progress->read.fetch_add (1);

        // A FIFO in a music folder would block the scan in its open (and the exit with it).
        if (! settings::isRegularFile (file))
            continue;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr || !(reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
            continue;

        found.push_back (makeTrack (file, *reader, readSongTags (file)));
    }

    return found;
}
} // namespace libraryindex
