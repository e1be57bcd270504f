#pragma once

#include "midi/MidiMap.h"
#include "practice/TakeEvent.h"
#include "practice/TimingFigures.h"
#include "practice/TimingGrid.h"
#include "practice/TimingTake.h"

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

/** A few words that name the scoring the options give (grid, compensation, map; not the
    bar, which each take brings): equal for options that score every take the same. */
juce::String scoringKey (const ScoringOptions& options);

/** Scores a take from its journal's events as they are recorded: the metronome's beats on
    their own frames, at their tempo, in their bar, and the note-ons through the map. Fed
    the events the page handled, it gives the page's figures bit for bit. Its memory does
    not grow with the take. */
class JournalScorer
{
public:
    JournalScorer (const ScoringOptions& options, double sampleRate);

    void add (const TakeEvent& e);

    TimingFigures figures() const { return sum.result(); }

    /** The figures with the key of the options, as a take file keeps them. */
    TakeInfo::Timing timing() const;

private:
    MidiMap map;
    juce::String key;
    TimingTake take; // places the hits, keeps none of them
    FiguresSum sum { 1 };
};

/** The figures a take of ours keeps, when they were made with these options. */
std::optional<TimingFigures> keptFigures (const TakeInfo& info, const ScoringOptions& options);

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
