#pragma once

#include "midi/MidiMap.h"
#include "practice/TakeFile.h"
#include "practice/chart/ChartScoring.h"

/** A recorded take as strokes in song time, for scoring against the song's chart. */
namespace chart
{
/** The take's note-ons through the map, in song time: a take recorded with its song playing
    maps its time by the song's start and speed as it was at "Grabar"; any other MIDI file's
    time 0 is the song's start. */
std::vector<Stroke> strokesFromTake (const TakeFileContents& take, const MidiMap& map);
} // namespace chart
