#pragma once

#include "library/LibraryTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One card of the library's song list. */
namespace songrow
{
/** Paints the card of a song into a row of this size: the title on up to two lines,
    the favourite star, the length, the artist (or album, or file type), and for the
    song in the player its accent bar, activity mark and " · Activa". A row 23 px wide
    or narrower is left blank. */
void paint (juce::Graphics& g, const LibraryTrack& track, int width, int height, bool selected, bool current);
} // namespace songrow
