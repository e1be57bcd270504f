#pragma once

#include "practice/TakeEvent.h"
#include "practice/TakeScoring.h"
#include "practice/TimingFigures.h"

#include <optional>

#include <juce_core/juce_core.h>

#include <atomic>

#include <vector>

/** The takes in the takes folder, as the "Tomas" list shows them. Reading a take passes
    once over its file, keeping none of its events: call it off the message thread for a
    long list. */
struct TakeEntry
{
    juce::File file;
    juce::String name;  // the file name without ".mid"
    juce::Time date;    // when it was recorded (the file's time for a damaged one)
    double lengthSeconds = 0.0;
    juce::String song;  // the song's title, "Sin cancion" without one
    bool damaged = false; // not a Standard MIDI File (or not readable): listed, never opened
    juce::String damage;  // why, for the list, when damaged
    int hits = 0;         // note-ons
    TakeInfo info;        // defaults when damaged or not a take of ours
    /** The take's timing figures with the drummer's scoring: those it keeps from its
        journal's exact times when they were made so, else its notes against its own bars
        (the file's tempo map), as tiskalon-timing scores it; none when there is nothing
        to score. */
    std::optional<practice::TimingFigures> timing;

    // The file as it was read: an unchanged file is not read again.
    juce::int64 fileBytes = -1;
    juce::Time modified;
};

namespace takelist
{
/** The most hits, and events of any kind, of a take scored for the list: scoring decodes
    the whole file, about 100 bytes an event. More than three hours of the busiest playing
    (a hit is a note-on and its note-off); a larger take is listed without figures. */
inline constexpr int maxScoredHits = 250000;
inline constexpr juce::int64 maxScoredEvents = 600000;

inline constexpr const char* notMidiText = "Dañada: no es un archivo MIDI";
inline constexpr const char* notRegularText = "No es un archivo de toma";
inline constexpr const char* tooLargeText = "Demasiado grande para leerla";

/** Every "*.mid" in folder, newest first (then by name), scored with scoring (its bar is
    each take's own). An entry of known whose file has the same size and time is taken as it
    is instead of being read again: known must have been scored with the same scoring. When
    cancel is set the scan stops early and what it gives is incomplete. */
std::vector<TakeEntry> scan (const juce::File& folder, const practice::ScoringOptions& scoring = {},
                             const std::vector<TakeEntry>* known = nullptr, const std::atomic<bool>* cancel = nullptr);

/** Reads one take file (a regular file of at most takefiles::maxTakeBytes). */
TakeEntry read (const juce::File& file, const practice::ScoringOptions& scoring = {},
                const std::atomic<bool>* cancel = nullptr);

/** "m:ss" (or "h:mm:ss" from an hour on). */
juce::String lengthText (double seconds);

/** The timing figures in a few characters: "+3.2 ms ±8.1, 74 %" (mean, spread, hits
    within 10 ms); "-" without figures. A take scored along a chart shows the chart's instead:
    "Acertadas 47/48 · +0.9 ms ±9.5" (and " · 2 de más" for extra strokes). */
juce::String timingText (const TakeEntry& take);

/** "25/12/2026 14:30". */
juce::String dateText (juce::Time t);

/** Renames a take to a safe form of newName (takenames::safeName) beside it. False, and
    nothing changed, when that name is empty or taken, or the rename fails. */
bool rename (const juce::File& take, const juce::String& newName, juce::File* renamed = nullptr);

/** Deletes a take file. */
bool remove (const juce::File& take);
} // namespace takelist
