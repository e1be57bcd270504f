#pragma once

#include "midi/MidiFileReader.h"
#include "practice/TakeEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>

/** Writes a take as a Standard MIDI File, format 1, 960 ticks per quarter note, streaming:
    the memory is a few seconds of events, whatever the length of the take.

    Track 0 holds the take's text (TakeInfo::toText, a text meta event), the bar
    (beats per bar over 4: one beat of the metronome is a quarter note) and the tempo map,
    which follows the metronome's beats, so that the file's bar lines fall on the clicks.
    Track 1 holds the MIDI messages as they were sent. A note-on gets a note-off 1/32 note
    after it unless the module sent its own within noteOffLookaheadSeconds. */
class TakeFileWriter
{
public:
    static constexpr int ticksPerQuarter = 960;
    static constexpr int generatedNoteOffTicks = ticksPerQuarter / 8; // 1/32 note
    static constexpr double noteOffLookaheadSeconds = 2.0;

    /** The file starts at info.startFrame - info.fileStart seconds. The notes go to a
        temporary file beside target until write(). */
    TakeFileWriter (const TakeInfo& info, const juce::File& target);
    ~TakeFileWriter();

    /** Events in frame order; the few out of order inside one audio block are tolerated
        (they are placed no earlier than the last written one). */
    void add (const TakeEvent& e);

    /** The figures the take's text is to carry (the writer writes the text last). */
    void setTiming (const TakeInfo::Timing& timing) { info.timing = timing; }
    void setChartScore (const TakeInfo::ChartScore& score) { info.chart = score; }

    /** Ends the tracks at endFrame (or at the last event when that is later) and replaces
        target with the file. False when anything could not be written. */
    bool write (std::int64_t endFrame);

    /** Ticks from the file's start at a frame, by the tempo map built so far. */
    std::int64_t tickAt (std::int64_t frame) const noexcept;

private:
    struct Item
    {
        std::uint8_t bytes[3] {};
        bool generatedOff = false;
    };
    using Key = std::pair<std::int64_t, std::int64_t>; // frame, arrival order

    struct Segment
    {
        std::int64_t frame = 0, tick = 0;
        double bpm = 120.0;
    };

    void insert (std::int64_t frame, const Item& item, Key* keyOut = nullptr);
    void emitUpTo (std::int64_t frame);
    void emit (const Key& key, const Item& item);
    void changeTempo (std::int64_t frame, double bpm);
    std::int64_t tickWith (const Segment& s, std::int64_t frame) const noexcept;
    std::int64_t offFrames() const noexcept;

    TakeInfo info;
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> notesFile;
    std::unique_ptr<juce::FileOutputStream> notes;
    juce::MemoryOutputStream tempoTrack;
    std::int64_t origin = 0;
    double firstBpm = 120.0;
    std::deque<Segment> segments;   // front: the one the next emitted event falls in
    std::int64_t lastTempoTick = 0; // of the tempo track's last event
    std::int64_t lastNoteTick = 0;  // of the note track's last event
    std::int64_t latestFrame = 0;
    std::int64_t arrivals = 0;
    std::map<Key, Item> pending;
    std::array<std::optional<Key>, 16 * 128> openNotes; // the generated note-off of a sounding note
    bool failed = false;
};

/** A take file as read back. */
struct TakeFileContents
{
    bool isTake = false; // it holds a take's text; otherwise info is the defaults
    TakeInfo info;
    double lengthSeconds = 0.0;
    MidiPerformance performance; // at info.sampleRate
};

/** What the takes list shows of a take file, read in one pass that keeps none of its
    events: the memory is a buffer and the tempo map, whatever the length of the take. */
struct TakeFileSummary
{
    bool isTake = false;
    TakeInfo info;
    double lengthSeconds = 0.0; // as readTakeFile gives it
    int hits = 0;               // note-ons
    juce::int64 events = 0;     // every event of every track
};

/** The most tempo changes a summary keeps (a change at every beat of ten hours at 300 BPM). */
inline constexpr int maxSummaryTempoChanges = 200000;

/** Summarises a take file as readTakeFile would read it: nothing when that finds no
    Standard MIDI File, or when it holds more than maxSummaryTempoChanges tempo changes. */
std::optional<TakeFileSummary> summariseTakeFile (juce::InputStream& in);

/** Reads a take file: nothing when it is not a Standard MIDI File. */
std::optional<TakeFileContents> readTakeFile (juce::InputStream& in);
/** Only a regular file of at most takefiles::maxTakeBytes is read. */
std::optional<TakeFileContents> readTakeFile (const juce::File& file);
