#include "library/LibraryIndexer.h"

#include "core/RegularFileRead.h"
#include "engine/SongFolder.h"
#include "engine/SongFormats.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <map>

namespace libraryindex
{
namespace
{
juce::String fromTagLib (const TagLib::String& text)
{
    // Passing true asks for UTF-8; the size given below is therefore in bytes, not characters.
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

    // A file TagLib cannot open gives empty fields, so makeTrack falls back to the reader's
    // metadata.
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
    return file.hasFileExtension ("mp3;wav;flac;ogg;opus");
}

juce::Array<juce::File> expandItems (const juce::Array<juce::File>& items, const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> files;

    for (const auto& item : items)
    {
        if (shouldStop && shouldStop())
            return {};

        // Whatever is not a folder passes through unchecked, even a path that no longer exists;
        // indexFiles drops it later when no reader opens.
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
    if (songfolder::isEntryName (file.getFileName()))
        if (const auto folder = songfolder::readSongFolder (file.getParentDirectory()))
        {
            // A song folder is titled and credited by its song.ini.
            LibraryTrack track;
            track.path = file.getFullPathName();
            track.title = folder->ini.name.trim().isNotEmpty() ? folder->ini.name.trim() : file.getParentDirectory().getFileName();
            track.artist = folder->ini.artist;
            track.album = folder->ini.album;
            track.duration = (double) reader.lengthInSamples / reader.sampleRate;
            return track;
        }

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

    // A rhythm-game song folder is one song, not one per stem: its entry file stands for it.
    const auto all = expandItems (items, shouldStop);
    std::map<juce::String, juce::File> songFolders; // folder path -> its entry file
    for (const auto& file : all)
        if (songfolder::isEntryName (file.getFileName()))
        {
            const auto dir = file.getParentDirectory().getFullPathName();
            if (songFolders.count (dir) == 0)
                if (const auto folder = songfolder::readSongFolder (file.getParentDirectory()); folder && ! folder->stems.empty())
                    songFolders[dir] = songfolder::entryFile (*folder);
        }
    for (const auto& [dir, entry] : songFolders)
        songFiles.add (entry);
    for (const auto& file : all)
        if (hasSongExtension (file) && ! (songfolder::isStemName (file.getFileName())
                                          && songFolders.count (file.getParentDirectory().getFullPathName()) > 0))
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
