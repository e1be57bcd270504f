#include "library/SongFilter.h"

#include <algorithm>
#include <cmath>

namespace songfilter
{
juce::String playlistForView (int viewId, const juce::StringArray& playlists)
{
    const auto k = viewId - firstPlaylist;
    return viewId >= firstPlaylist && k < playlists.size() ? playlists[k] : juce::String();
}

namespace
{
juce::juce_wchar fold (juce::juce_wchar c) noexcept
{
    // Most titles are plain ASCII: skip the library call for them.
    if (c < 128)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;

    // Accented capitals (Á, É, Ñ, Ó, Ü, ...) fold whatever the process's locale: the
    // library call follows the C locale here, which leaves them alone.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;

    return juce::CharacterFunctions::toLowerCase (c);
}

void appendFolded (std::vector<juce::juce_wchar>& out, const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        out.push_back (fold (p.getAndAdvance()));
}
} // namespace

bool SongFilter::matches (const LibraryTrack& track)
{
    haystack.clear();
    appendFolded (haystack, track.title);
    haystack.push_back (' ');
    appendFolded (haystack, track.artist);
    haystack.push_back (' ');
    appendFolded (haystack, track.album);

    return std::search (haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

void SongFilter::filter (const std::vector<LibraryTrack>& tracks, int viewId, const juce::String& playlist,
                         const juce::String& searchText, std::vector<int>& rows)
{
    rows.clear();
    needle.clear();
    appendFolded (needle, searchText.trim());

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& t = tracks[i];

        if ((viewId == favorites && !t.favorite) || (viewId == history && t.recent == 0))
            continue;

        if (playlist.isNotEmpty() && !t.members.contains (playlist))
            continue;

        if (!needle.empty() && !matches (t))
            continue;

        rows.push_back ((int)i);
    }

    if (viewId == history)
        std::stable_sort (rows.begin(), rows.end(),
                          [&tracks] (int a, int b) { return tracks[(size_t)a].recent > tracks[(size_t)b].recent; });
}

int stepTarget (int numRows, int currentRow, int step)
{
    if (numRows <= 0)
        return -1;

    if (currentRow < 0 || currentRow >= numRows)
        return 0;

    return ((currentRow + step) % numRows + numRows) % numRows;
}

juce::String formatDuration (double seconds)
{
    const auto whole = std::isfinite (seconds) && seconds > 0.0 ? (juce::int64)std::min (seconds, 1.0e12) : (juce::int64)0;
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

juce::String subtitleFor (const LibraryTrack& track)
{
    if (track.artist.isNotEmpty())
        return track.artist;

    if (track.album.isNotEmpty())
        return track.album;

    return juce::File (track.path).getFileExtension().trimCharactersAtStart (".").toUpperCase();
}
} // namespace songfilter
