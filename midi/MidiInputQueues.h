#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

/** One note-on as the MIDI thread saw it, for MIDI learn and the last-hit display. */
struct LearnNote
{
    int channel = 0;    // 1..16
    int note = 0;       // 0..127
    int velocity = 0;   // 1..127
    int generation = 0; // mappingGeneration when the message arrived
    bool dropped = false; // the pad conditioning dropped it: it sounded nothing
};

/** The log lines and learn notes on their way from the MIDI thread to the
    message thread: two bounded queues under one lock, midiLogLock. The MIDI
    thread appends once per message; the message thread swaps both out once per
    timer tick and handles them outside the lock. */
class MidiInputQueues
{
public:
    /** Either queue holds at most this many entries; what does not fit is dropped,
        so a message thread that does not run cannot make memory grow without end. */
    static constexpr size_t capacity = 4096;

    /** MIDI thread: appends the line and, when given, the learn note. */
    void append (juce::String line, const LearnNote* learnNote);

    /** Message thread: takes everything queued so far, in arrival order. */
    void takeAll (std::vector<juce::String>& lines, std::vector<LearnNote>& notes);

    /** Drops everything queued. */
    void clear();

private:
    std::mutex midiLogLock;
    std::vector<juce::String> midiLogLines;
    std::vector<LearnNote> learnNotes;
};
