// Fuzz target: arbitrary bytes as "music-library.xml". Loading never crashes and keeps the
// library's rules (absolute, unique paths; the current song is one of the songs; unique
// playlist names); saving and loading again gives the same library.

#include "fuzz/FuzzSupport.h"
#include "library/LibraryModel.h"

using fuzzsupport::check;

namespace
{
struct Library
{
    explicit Library (const juce::File& file)
        : model ([] (const juce::File&) { return true; }, [] { return 12.5; }, [] { return 200.0; },
                 [this] (double t) { seekedTo = t; }, file)
    {
    }

    double seekedTo = -1.0;
    LibraryModel model;
};

void checkRules (const LibraryModel& m)
{
    const auto& tracks = m.getTracks();
    for (int i = 0; i < (int) tracks.size(); ++i)
    {
        check (juce::File::isAbsolutePath (tracks[(size_t) i].path), "library: relative path kept");
        check (m.indexOfTrack (tracks[(size_t) i].path) == i, "library: duplicate or unindexed path");
    }
    check (m.getCurrentPath().isEmpty() || m.indexOfTrack (m.getCurrentPath()) >= 0, "library: current not a song");

    juce::StringArray unique (m.playlists);
    unique.removeDuplicates (false);
    check (unique.size() == m.playlists.size(), "library: duplicate playlist");
}

/** The same songs, but for the current song's history time, which every load stamps anew. */
bool sameTracks (const std::vector<LibraryTrack>& a, const std::vector<LibraryTrack>& b, const juce::String& current)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto &x = a[i], &y = b[i];
        const bool sameDuration = x.duration == y.duration ||
                                  std::abs (x.duration - y.duration) <= 1.0e-9 * std::abs (x.duration) ||
                                  (std::isnan (x.duration) && std::isnan (y.duration));
        if (x.path != y.path || x.title != y.title || x.artist != y.artist || x.album != y.album || ! sameDuration ||
            x.favorite != y.favorite || (x.recent != y.recent && x.path != current) || x.members != y.members)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzzsupport::writeInput ("music-library.xml", data, size);
    const auto copy = fuzzsupport::scratchFolder().getChildFile ("music-library-copy.xml");
    copy.deleteFile();

    std::vector<LibraryTrack> tracks;
    juce::StringArray playlists;
    juce::String current;
    {
        Library first (file);
        first.model.loadLibrary();
        checkRules (first.model);
        tracks = first.model.getTracks();
        playlists = first.model.playlists;
        current = first.model.getCurrentPath();

        first.model.saveLibrary(); // over the input, as the program does
        file.copyFileTo (copy);
    }

    Library second (copy);
    second.model.loadLibrary();
    checkRules (second.model);
    check (sameTracks (second.model.getTracks(), tracks, current), "library: songs changed by a save and a load");
    check (second.model.playlists == playlists, "library: playlists changed by a save and a load");
    check (second.model.getCurrentPath() == current, "library: current song changed by a save and a load");
    return 0;
}
