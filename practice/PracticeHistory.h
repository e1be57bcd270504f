#pragma once

#include "practice/TimingFigures.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace practice
{
/** A run along a song's drum chart: the song, the difficulty and the chart's figures. */
struct ChartRun
{
    juce::String song;       // the song folder's library entry path
    juce::String difficulty; // "expert", "hard", "medium", "easy"
    int notes = 0, hit = 0, missed = 0, extra = 0;
    double meanMs = 0.0, spreadMs = 0.0; // of the notes hit

    /** Percent of the notes hit; 0 without notes. */
    double hitShare() const noexcept { return notes > 0 ? 100.0 * hit / notes : 0.0; }
};

/** One finished take as "practice-history.json" keeps it. */
struct HistoryEntry
{
    juce::int64 dateMs = 0;        // milliseconds since 1970 (UTC)
    juce::String exercise;         // "Libre", "Clic intermitente", "Subir tempo"
    double bpmStart = 0.0, bpmEnd = 0.0;
    double seconds = 0.0;          // duration
    TimingFigures all;
    std::optional<TimingFigures> heard, silent; // "Clic intermitente" only
    std::vector<std::pair<int, TimingFigures>> pieces;
    std::optional<ChartRun> chart; // a run along a song's chart (older files have none)
};

/** The stored takes, oldest first. */
struct PracticeHistory
{
    static constexpr int maxEntries = 1000;
    std::vector<HistoryEntry> entries;

    // The practice page's own settings, kept with its takes.
    double compensationMs = 0.0; // "Compensación (ms)", -200..200
    int subdivision = 4;         // grid points per beat: 1, 2, 3 or 4

    /** Appends and drops the oldest beyond maxEntries. */
    void add (HistoryEntry e);
};

/** What reading the file found. */
struct HistoryReadResult
{
    PracticeHistory history;
    bool damaged = false; // the file was there but refused: damaged, too large or too deep
};

/** Files larger than this are refused unread: 1000 takes take about 1.5 MB. */
inline constexpr juce::int64 maxHistoryBytes = 8 * 1024 * 1024;
inline constexpr int maxHistoryDepth = 8;

/** Reads "practice-history.json". A missing file gives an empty history; a damaged one an
    empty history marked damaged (the caller keeps a ".bak" copy). Numbers are clamped,
    entries that are not objects skipped. */
HistoryReadResult readHistory (const juce::File& file);

/** The file's text. */
juce::String historyToText (const PracticeHistory& history);

/** Parses the text (as readHistory does after its size check); nothing when refused. */
std::optional<PracticeHistory> historyFromText (const juce::String& text);

/** Progress of one exercise at one tempo band: the takes' spread and share within
    +-10 ms, oldest first, at most the last `count`. */
struct ProgressPoint
{
    juce::int64 dateMs = 0;
    double spreadMs = 0.0;
    double within10 = 0.0; // a chart's run: the share of its notes hit
};
std::vector<ProgressPoint> progressFor (const PracticeHistory& history, const juce::String& exercise,
                                        double bpm, int count = 30);

/** Progress along one song's chart at one difficulty: each run's spread and share of notes
    hit, oldest first, at most the last `count`. Runs with no note are left out. */
std::vector<ProgressPoint> chartProgressFor (const PracticeHistory& history, const juce::String& song,
                                             const juce::String& difficulty, int count = 30);

/** The tempo band of a take: bands of 20 BPM (60-79, 80-99, ...). */
int tempoBand (double bpm) noexcept;

/** Saves the history through the program's settings writer: off the message thread while
    the writer runs (the text is made there too), whole and atomically (a kill mid-write
    leaves the previous file intact). */
void saveHistory (const juce::File& file, const PracticeHistory& history);

} // namespace practice
