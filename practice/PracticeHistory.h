#pragma once

#include "practice/TimingFigures.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace practice
{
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
};

/** The stored takes, oldest first. */
struct PracticeHistory
{
    static constexpr int maxEntries = 1000;
    std::vector<HistoryEntry> entries;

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
    double spreadMs = 0.0, within10 = 0.0;
};
std::vector<ProgressPoint> progressFor (const PracticeHistory& history, const juce::String& exercise,
                                        double bpm, int count = 30);

/** The tempo band of a take: bands of 20 BPM (60-79, 80-99, ...). */
int tempoBand (double bpm) noexcept;

/** Writes history files off the calling thread: the latest text asked for wins, each
    write replaces the file atomically (a kill mid-write leaves the previous file whole).
    The destructor finishes the last write. */
class HistoryWriter
{
public:
    HistoryWriter();
    ~HistoryWriter();

    /** Message thread: queues the text for the file, replacing a write not yet begun. */
    void write (const juce::File& file, juce::String text);

    /** Blocks until every queued write is done (tests, shutdown). */
    void flush();

    /** Writes that failed, since construction. */
    int failures() const;

private:
    void run();

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::optional<std::pair<juce::File, juce::String>> pending;
    bool busy = false, quit = false;
    int failed = 0;
    std::thread thread;
};
} // namespace practice
