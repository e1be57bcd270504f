#pragma once

#include "practice/TakeEvent.h"
#include "practice/TakeScoring.h"
#include "practice/TimingFigures.h"

#include <optional>

#include <juce_core/juce_core.h>

#include <vector>

/** The takes in the takes folder, as the "Tomas" list shows them. Reading a take reads
    its whole file: call it off the message thread for a long list. */
struct TakeEntry
{
    juce::File file;
    juce::String name;  // the file name without ".mid"
    juce::Time date;    // when it was recorded (the file's time for a damaged one)
    double lengthSeconds = 0.0;
    juce::String song;  // the song's title, "Sin cancion" without one
    bool damaged = false; // not a Standard MIDI File: listed, never opened
    int hits = 0;         // note-ons
    TakeInfo info;        // defaults when damaged or not a take of ours
    /** The take's timing figures with the drummer's scoring: those it keeps from its
        journal's exact times when they were made so, else its notes against its own bars
        (the file's tempo map), as tiskalon-timing scores it; none when there is nothing
        to score. */
    std::optional<practice::TimingFigures> timing;
};

namespace takelist
{
/** Every "*.mid" in folder, newest first (then by name), scored with scoring (its bar
    is each take's own). */
std::vector<TakeEntry> scan (const juce::File& folder, const practice::ScoringOptions& scoring = {});

/** Reads one take file. */
TakeEntry read (const juce::File& file, const practice::ScoringOptions& scoring = {});

/** "m:ss" (or "h:mm:ss" from an hour on). */
juce::String lengthText (double seconds);

/** The timing figures in a few characters: "+3.2 ms ±8.1, 74 %" (mean, spread, hits
    within 10 ms); "-" without figures. */
juce::String timingText (const TakeEntry& take);

/** "25/12/2026 14:30". */
juce::String dateText (juce::Time t);

/** Renames a take to a safe form of newName (takenames::safeName) beside it. False, and
    nothing changed, when that name is empty or taken, or the rename fails. */
bool rename (const juce::File& take, const juce::String& newName, juce::File* renamed = nullptr);

/** Deletes a take file. */
bool remove (const juce::File& take);
} // namespace takelist
