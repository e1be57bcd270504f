/*
 * Picks the songs a list shows for a view, a playlist and a search text, and makes the short texts
 * of its rows. A search runs over one string holding the folded title, artist and album of the
 * whole list, and a hit's byte position is traced back to its song through sorted start offsets.
 * Needle and index go through the same folding, so plain byte comparison is enough. The index is
 * built by the first search and reused until the version or the song count changes.
 */
#include "library/SongFilter.h"

#include <algorithm>
#include <cmath>

namespace songfilter
{
juce::String playlistForView (int viewId, const juce::StringArray& playlists)
{
    // Negative for the fixed views, so the id is tested before k is used. With two playlists, id
    // 11 gives the second and id 12 gives an empty text.
    const auto k = viewId - firstPlaylist;
    return viewId >= firstPlaylist && k < playlists.size() ? playlists[k] : juce::String();
}

namespace
{
// Adding 0x20 turns É (0xC9) into é (0xE9); 0xD7 is the multiplication sign, not a letter, so it
// is left out of that range.
juce::juce_wchar fold (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;

    // Accented capitals (Á, É, Ñ, Ó, Ü, ...) fold whatever the process's locale: the
    // library call follows the C locale here, which leaves them alone.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;

    return juce::CharacterFunctions::toLowerCase (c);
}

void appendFolded (std::string& out, const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = fold (p.getAndAdvance());

        if (c < 0x80)
        {
            out.push_back ((char)c);
            continue;
        }

        // A code point takes at most four UTF-8 bytes. No terminator is written, so the length
        // goes along to append.
        char bytes[4];
        const auto n = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor (c);
        juce::CharPointer_UTF8 (bytes).write (c);
        out.append (bytes, n);
    }
}
} // namespace

std::string foldForSearch (const juce::String& text)
{
    std::string out;
    appendFolded (out, text);
    return out;
}

void SongFilter::rebuildIndex (const std::vector<LibraryTrack>& tracks)
{
    folded.clear();
    starts.clear();

    for (const auto& t : tracks)
    {
        starts.push_back (folded.size());
        appendFolded (folded, t.title);
        folded.push_back (' ');
        appendFolded (folded, t.artist);
        folded.push_back (' ');
        appendFolded (folded, t.album);
        folded.push_back ('\0'); // no search text holds it, so no match runs into the next song
    }

    // The extra entry gives the last song an end too, so starts[k + 1] exists for every song.
    starts.push_back (folded.size());
}

void SongFilter::filter (const std::vector<LibraryTrack>& tracks, juce::uint32 tracksVersion, int viewId,
                         const juce::String& playlist, const juce::String& searchText, std::vector<int>& rows)
{
    rows.clear();
    needle.clear();
    appendFolded (needle, searchText.trim());

    const auto searching = !needle.empty();

    if (searching)
    {
        if (!indexed || indexedVersion != tracksVersion || indexedSize != tracks.size())
        {
            rebuildIndex (tracks);
            indexed = true;
            indexedVersion = tracksVersion;
            indexedSize = tracks.size();
        }

        // Every occurrence marks its song; the search then goes on at the next song.
        found.assign (tracks.size(), 0);

        for (auto pos = folded.find (needle); pos != std::string::npos;)
        {
            // The last start not after pos belongs to the song holding it. With starts {0, 12, 30}
            // and pos 15, upper_bound stops at index 2, k is 1 and the search resumes at 30.
            const auto k = (size_t)(std::upper_bound (starts.begin(), starts.end(), pos) - starts.begin()) - 1;
            found[k] = 1;
            pos = folded.find (needle, starts[k + 1]);
        }
    }

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& t = tracks[i];

        if ((viewId == favorites && !t.favorite) || (viewId == history && t.recent == 0))
            continue;

        if (searching && found[i] == 0)
            continue;

        if (playlist.isNotEmpty() && !t.members.contains (playlist))
            continue;

        rows.push_back ((int)i);
    }

    // The stable sort leaves songs with equal times in library order.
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

    // In C++ the remainder keeps the sign of the dividend, hence the second wrap: 5 rows, row 0,
    // step -1 gives -1, then 4.
    return ((currentRow + step) % numRows + numRows) % numRows;
}

juce::String formatDuration (double seconds)
{
    // NaN and infinity also read as 0, and the cap keeps the conversion within 64 bits. Fractions
    // are cut off: 187.9 becomes 3:07.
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
