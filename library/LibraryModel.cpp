#include "library/LibraryModel.h"

#include "core/SettingsFile.h"
#include "core/SettingsWriter.h"

#include "core/AppDataFolder.h"
#include "core/PathIdentity.h"
#include "library/LibraryIndexer.h"

#include <cmath>
#include <cstring>
#include <string_view>

//==============================================================================
// The result travels back to the message thread in one message. The weak reference
// is created on the message thread and only copied and moved on the pool thread; it
// is read on the message thread, where the model is also destroyed, so a result that
// arrives after the model has gone finds nothing and is dropped.
class LibraryModel::MergeMessage : public juce::CallbackMessage
{
public:
    MergeMessage (juce::WeakReference<LibraryModel> ownerToUse, std::vector<LibraryTrack> foundTracks)
        : owner (std::move (ownerToUse)), found (std::move (foundTracks))
    {
    }

    void messageCallback() override
    {
        if (auto* model = owner.get())
            model->mergeIndexedTracks (std::move (found));
    }

private:
    juce::WeakReference<LibraryModel> owner;
    std::vector<LibraryTrack> found;
};

class LibraryModel::IndexingJob : public juce::ThreadPoolJob
{
public:
    IndexingJob (juce::WeakReference<LibraryModel> ownerToUse, juce::Array<juce::File> itemsToIndex,
                 libraryindex::Progress& progressToCount)
        : juce::ThreadPoolJob ("Library indexing"), owner (std::move (ownerToUse)), items (std::move (itemsToIndex)),
          progress (progressToCount)
    {
    }

    JobStatus runJob() override
    {
        // The model's destructor asks the job to stop at the next file and waits for that:
        // closing during a huge scan takes a moment, and the library keeps what it had.
        auto found = libraryindex::indexFiles (items, &progress, [this] { return shouldExit(); });
        if (! shouldExit())
            (new MergeMessage (std::move (owner), std::move (found)))->post();
        return jobHasFinished;
    }

private:
    juce::WeakReference<LibraryModel> owner;
    juce::Array<juce::File> items;
    libraryindex::Progress& progress; // the model's; it waits for this job before it goes
};

//==============================================================================
LibraryModel::LibraryModel (LoadSong loadSongToUse, GetPlayPosition getPlayPositionToUse,
                            GetSongLength getSongLengthToUse, SeekTo seekToToUse, const juce::File& libraryFileToUse)
    : loadSongInPlayer (std::move (loadSongToUse)), playerPosition (std::move (getPlayPositionToUse)),
      playerSongLength (std::move (getSongLengthToUse)), seekPlayer (std::move (seekToToUse)),
      libraryFile (libraryFileToUse != juce::File() ? libraryFileToUse : appdata::appDataFile (appdata::libraryFile))
{
    // The player always supplies every hook; calling an empty one would be a bug.
    jassert (loadSongInPlayer && playerPosition && playerSongLength && seekPlayer);
}

LibraryModel::~LibraryModel()
{
    indexingPool.removeAllJobs (true, -1);

    if (fileTouched)
        saveLibrary();
}

//==============================================================================
// One song per file as the platform names files: on Windows "C:\Música\a.mp3" and
// "c:/MÚSICA/A.MP3" are one.
size_t LibraryModel::PathHash::operator() (const juce::String& s) const noexcept
{
    if constexpr (pathidentity::platformRules == pathidentity::Rules::exact)
        return std::hash<std::string_view>() (std::string_view (s.toRawUTF8()));
    const auto key = pathidentity::key (s);
    return std::hash<std::string_view>() (std::string_view (key.toRawUTF8()));
}

bool LibraryModel::PathEqual::operator() (const juce::String& a, const juce::String& b) const noexcept
{
    if constexpr (pathidentity::platformRules == pathidentity::Rules::exact)
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
    return pathidentity::same (a, b);
}

int LibraryModel::indexOfTrack (const juce::String& path) const
{
    const auto found = pathIndex.find (path);
    return found != pathIndex.end() ? found->second : -1;
}

int LibraryModel::appendTrack (LibraryTrack track)
{
    const auto index = (int)tracks.size();

    if (!pathIndex.emplace (track.path, index).second)
        return -1;

    tracks.push_back (std::move (track));
    ++tracksVersion;
    return index;
}

void LibraryModel::removeTrack (int index)
{
    if (!juce::isPositiveAndBelow (index, (int)tracks.size()))
        return;

    const auto path = tracks[(size_t)index].path;
    tracks.erase (tracks.begin() + index);
    ++tracksVersion;
    rebuildPathIndex();

    if (pathidentity::same (currentPath, path))
        currentPath.clear();

    selectedPath.clear();
}

void LibraryModel::setFavorite (int index, bool favorite)
{
    if (juce::isPositiveAndBelow (index, (int)tracks.size()))
        tracks[(size_t)index].favorite = favorite;
}

void LibraryModel::addMember (int index, const juce::String& playlist)
{
    if (juce::isPositiveAndBelow (index, (int)tracks.size()))
        tracks[(size_t)index].members.addIfNotAlreadyThere (playlist);
}

void LibraryModel::removeMember (int index, const juce::String& playlist)
{
    if (juce::isPositiveAndBelow (index, (int)tracks.size()))
        tracks[(size_t)index].members.removeString (playlist);
}

void LibraryModel::rebuildPathIndex()
{
    pathIndex.clear();
    pathIndex.reserve (tracks.size());

    for (size_t i = 0; i < tracks.size(); ++i)
        pathIndex.emplace (tracks[i].path, (int)i);
}

void LibraryModel::setCurrentTrack (const juce::File& file, bool saveNow)
{
    currentPath = file.getFullPathName();

    auto i = indexOfTrack (currentPath);

    if (i < 0)
    {
        LibraryTrack track;
        track.path = currentPath;
        track.title = file.getFileNameWithoutExtension();
        track.duration = playerSongLength();
        i = appendTrack (std::move (track));
    }
    // The song's own spelling, which the list compares its rows with.
    currentPath = tracks[(size_t)i].path;

    tracks[(size_t)i].recent = juce::Time::currentTimeMillis();

    if (onCurrentTrackChanged)
        onCurrentTrackChanged (file);

    if (onListChanged)
        onListChanged (currentPath);

    if (saveNow)
        saveLibrary();
}

//==============================================================================
namespace
{
// Attribute names made once: building an identifier from text takes the global
// string pool's lock, which adds up over tens of thousands of songs.
struct AttributeIds
{
    const juce::Identifier path{"path"}, title{"title"}, artist{"artist"}, album{"album"}, duration{"duration"},
        favorite{"favorite"}, recent{"recent"}, name{"name"}, current{"current"}, position{"position"};
};

const AttributeIds& attributeIds()
{
    static const AttributeIds ids;
    return ids;
}
} // namespace

namespace
{
// About 400,000 songs, each an element of about 300 bytes with about ten attributes and
// its playlists: far past any collection, and still a document the parser can hold.
constexpr juce::int64 maxLibraryFileBytes = 128 * 1024 * 1024;
constexpr settings::XmlLimits libraryXmlLimits { 64, 8000000 };
} // namespace

void LibraryModel::loadLibrary()
{
    const auto& ids = attributeIds();
    fileTouched = true;
    // Not the framework's file parser: it reads the raw bytes unchecked and runs past their
    // end when the file stops inside a multi-byte sequence, never returns on some
    // processing instructions and recurses once per level; the settings reader guards
    // against all three. A damaged file would be replaced by the next save: it is moved
    // aside as ".bak" for the user instead of silently losing a whole collection.
    auto root = settings::readDataFileXml (libraryFile, maxLibraryFileBytes, libraryXmlLimits);

    if (root == nullptr)
        return;

    for (auto* child : root->getChildIterator())
    {
        if (child->hasTagName ("playlist"))
        {
            playlists.addIfNotAlreadyThere (child->getStringAttribute (ids.name));
        }
        else if (child->hasTagName ("track"))
        {
            LibraryTrack track;
            track.path = child->getStringAttribute (ids.path);

            if (!juce::File::isAbsolutePath (track.path) || indexOfTrack (track.path) >= 0)
                continue;

            track.title = child->getStringAttribute (ids.title);
            track.artist = child->getStringAttribute (ids.artist);
            track.album = child->getStringAttribute (ids.album);
            track.duration = child->getDoubleAttribute (ids.duration, 0.0);
            // "nan" reads as not-a-number, which the framework cannot write back (its
            // decimal writer converts it to an int: undefined; found by fuzzing).
            if (!std::isfinite (track.duration))
                track.duration = 0.0;
            track.favorite = child->getBoolAttribute (ids.favorite, false);
            track.recent = child->getStringAttribute (ids.recent).getLargeIntValue();

            for (auto* member : child->getChildWithTagNameIterator ("member"))
                track.members.add (member->getStringAttribute (ids.name));

            appendTrack (std::move (track));
        }
    }

    const auto current = root->getStringAttribute (ids.current);

    if (juce::File::isAbsolutePath (current))
    {
        const juce::File file (current);

        if (loadSongInPlayer (file))
        {
            setCurrentTrack (file, false);
            seekPlayer (root->getDoubleAttribute (ids.position, 0.0));
        }
    }
}

namespace
{
/** What one save of the library writes, taken whole on the message thread. */
struct LibrarySnapshot
{
    juce::String currentPath;
    double position = 0.0;
    std::vector<LibraryTrack> tracks;
    juce::StringArray playlists;
};

juce::MemoryBlock libraryFileText (const LibrarySnapshot& snapshot)
{
    const auto& ids = attributeIds();
    juce::XmlElement root ("library");
    root.setAttribute (ids.current, snapshot.currentPath);
    root.setAttribute (ids.position, snapshot.position);

    // Children are prepended from the last one: appending walks the whole child list
    // each time, which is quadratic for a large library.
    for (auto t = snapshot.tracks.rbegin(); t != snapshot.tracks.rend(); ++t)
    {
        auto* element = new juce::XmlElement ("track");
        element->setAttribute (ids.path, t->path);
        element->setAttribute (ids.title, t->title);
        element->setAttribute (ids.artist, t->artist);
        element->setAttribute (ids.album, t->album);
        element->setAttribute (ids.duration, t->duration);
        element->setAttribute (ids.favorite, t->favorite ? 1 : 0);
        element->setAttribute (ids.recent, juce::String (t->recent));

        for (int m = t->members.size(); --m >= 0;)
        {
            auto* member = new juce::XmlElement ("member");
            member->setAttribute (ids.name, t->members[m]);
            element->prependChildElement (member);
        }

        root.prependChildElement (element);
    }

    for (int p = snapshot.playlists.size(); --p >= 0;)
    {
        auto* element = new juce::XmlElement ("playlist");
        element->setAttribute (ids.name, snapshot.playlists[p]);
        root.prependChildElement (element);
    }

    // The writer emits the document a character at a time; into memory that is far
    // cheaper than into a file stream, which then gets one large write.
    juce::MemoryOutputStream text (1 << 16);
    root.writeTo (text);
    return text.getMemoryBlock();
}
} // namespace

void LibraryModel::saveLibrary()
{
    fileTouched = true;
    // A copy of the songs (their texts are shared, not copied); turning 20,000 of them into
    // XML takes tens of milliseconds, which the settings writer spends on its own thread.
    auto snapshot = std::make_shared<const LibrarySnapshot> (
        LibrarySnapshot { currentPath, playerPosition(), tracks, playlists });
    settingswriter::save (libraryFile, [snapshot] { return libraryFileText (*snapshot); });
}

//==============================================================================
void LibraryModel::setStatus (const juce::String& text)
{
    status = text;

    if (onStatusChanged)
        onStatusChanged (status);
}

void LibraryModel::startIndexing (const juce::Array<juce::File>& items)
{
    if (indexing)
    {
        setStatus ("Indexacion en curso");
        return;
    }

    indexing = true;
    setStatus ("Indexando...");

    if (onIndexingChanged)
        onIndexingChanged (true);

    indexingProgress.found.store (0);
    indexingProgress.read.store (0);
    indexingPool.addJob (new IndexingJob (this, items, indexingProgress), true);
}

void LibraryModel::addDroppedFiles (const juce::StringArray& paths)
{
    juce::Array<juce::File> items;

    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path))
            items.add (juce::File (path));

    if (!items.isEmpty())
        startIndexing (items);
}

void LibraryModel::mergeIndexedTracks (std::vector<LibraryTrack> found)
{
    int added = 0;

    for (auto& track : found)
        if (appendTrack (std::move (track)) >= 0)
            ++added;

    indexing = false;

    if (onIndexingChanged)
        onIndexingChanged (false);

    setStatus (added == 0 ? juce::String ("Sin canciones nuevas") : juce::String (added) + " canciones nuevas");

    if (onListChanged)
        onListChanged ({});

    saveLibrary();
}
