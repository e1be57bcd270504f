#pragma once

#include "midi/MidiMap.h"
#include "practice/TimingFigures.h"
#include "practice/TimingGrid.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace practice
{
/** How a recorded take is scored. */
struct ScoringOptions
{
    Subdivision subdivision = Subdivision::semicorcheas;
    int beatsPerBar = 4;         // 1 or more
    double compensationMs = 0.0; // "Compensación (ms)"
    MidiMap map = defaultMidiMap();
};

struct TakeScore
{
    TimingFigures all;
    std::vector<std::pair<int, TimingFigures>> pieces; // each piece hit, in PieceId order
};

/** The result of scoring, or why it could not be done. */
struct ScoringResult
{
    bool ok = false;
    juce::String error; // when not ok
    TakeScore score;
};

/** A file larger than this is refused unread: an hour of playing is well under 1 MB. */
inline constexpr juce::int64 maxTakeFileBytes = 64 * 1024 * 1024;

/** Scores the note-ons of a Standard MIDI File against its own tempo map: beat 1 of bar 1
    at tick 0, a beat per quarter note, every note through the map to its piece. The same
    grid and figures as the live page. */
ScoringResult scoreMidiTake (juce::InputStream& in, const ScoringOptions& options);

/** The report of a score: first the line of all hits, then one line per piece hit. */
juce::String formatScore (const TakeScore& score);
} // namespace practice
