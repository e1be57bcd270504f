#pragma once

#include "engine/EngineEvents.h"
#include "practice/TakeJournal.h"

#include <functional>
#include <memory>
#include <optional>

/** Records a take: between start() and stop() every hit, pedal movement and choke the
    engine reports goes, as the MIDI message it came from, into the take's journal, with
    the metronome's beats for the tempo map. Message thread (handle() included); the
    journal is written on its own thread.

    It follows the metronome's beats while not recording too, so that a take started
    while the metronome runs begins its file on the bar's downbeat. */
class TakeRecorder
{
public:
    explicit TakeRecorder (juce::File takesFolder);
    ~TakeRecorder();

    /** Every engine event, in the order drained. Recording or not. */
    void handle (const EngineEvent& e);

    /** Starts a take at info.startFrame (engine clock) and info.startTime (its name).
        False when the journal cannot be created: nothing is recorded then. */
    bool start (TakeInfo info);

    /** What the end of a recording left. */
    struct Stopped
    {
        juce::File journal;     // to be turned into the take (takestore::convertJournal)
        bool journalOk = false; // every event reached the disk
        juce::int64 events = 0;
        TakeJournalWriter::Failure failure = TakeJournalWriter::Failure::none;
        juce::int64 lostEvents = 0; // events that did not reach the disk
    };

    /** Ends the take at endFrame (engine clock): the journal is closed and handed over. */
    Stopped stop (std::int64_t endFrame);

    bool isRecording() const noexcept { return writer != nullptr; }
    /** While recording: a write of the journal failed (the disk is full, say). Nothing more
        reaches the disk; the recording should stop. */
    bool writeFailed() const noexcept { return writer != nullptr && ! writer->ok(); }
    /** Seconds of the take on the disk so far (while recording). */
    double writtenSeconds() const noexcept;
    const TakeInfo& currentInfo() const noexcept { return info; }
    juce::int64 recordedEvents() const noexcept { return events; }
    const juce::File& getFolder() const noexcept { return folder; }

    /** Where the next takes' journals are written (the file when not set): tests give a
        sink that fails as a full disk does. */
    using SinkFactory = std::function<std::unique_ptr<TakeJournalSink> (const juce::File& journal)>;
    void setSinkFactory (SinkFactory factory) { sinkFactory = std::move (factory); }

    /** The MIDI message (status, data 1, data 2) an engine event stands for, or nothing
        (beats, count-in steps, test hits). */
    static std::optional<TakeEvent> messageOf (const EngineEvent& e) noexcept;

private:
    void record (const TakeEvent& e);

    juce::File folder;
    SinkFactory sinkFactory;
    std::unique_ptr<TakeJournalWriter> writer;
    TakeInfo info;
    juce::int64 events = 0;
    /** A step back of the engine clock larger than any disorder inside a block: a restart. */
    static constexpr std::int64_t clockResetFrames = 8192;
    std::int64_t clockBase = 0, lastRawFrame = 0;
    std::optional<EngineEvent> lastDownbeat;
    std::optional<EngineEvent> lastBeat;
};
