#pragma once

#include "midi/CycleMidi.h"
#include "midi/MidiHitRouter.h"
#include "midi/MidiInputQueues.h"

#include <array>
#include <atomic>
#include <vector>

/** MIDI that arrives inside the audio device's cycle (JACK MIDI): each event goes through
    the same router as the MIDI input thread's, with its own frame as the hit's offset, in
    the cycle it arrived in; and it is handed on to the message thread, for the MIDI log,
    MIDI learn and the last-hit display, through a lock-free queue of raw messages.

    Threads: takeCycle on the audio thread (no allocation, no lock, no wait); takeAll and
    the counters on the message thread. */
class DeviceMidiInput
{
public:
    DeviceMidiInput (const NoteTable& noteMap, std::atomic<int>& pedalPosition, const std::atomic<bool>& hiHatCC4,
                     HitQueue& hitQueue, const PadParameters* padParameters = nullptr) noexcept;

    /** As MidiHitRouter::recordSoundless: a take being recorded gets every message. */
    void recordSoundless (const std::atomic<bool>* flag) noexcept { router.recordSoundless (flag); }

    /** Raw messages waiting for the message thread, at most capacity - 1; what does not fit
        is dropped and counted. */
    static constexpr int capacity = 4096;

    /** Audio thread: every event of the cycle. Malformed events (empty, a data byte without
        status, system messages, more bytes than the status takes, a frame outside the
        cycle) are skipped and counted. */
    void takeCycle (const CycleMidiSource& source, int cycleFrames, double sampleRate = 48000.0) noexcept;

    /** Audio thread: one event; false when it was skipped as malformed. timeMs is the event's
        time on the device's frame clock, for the pad conditioning (negative: timeStamp's). */
    bool takeEvent (const CycleMidiEvent& event, int cycleFrames, double timeStamp, double timeMs = -1.0) noexcept;

    /** Message thread: appends the log lines and the learn notes of everything taken since
        the last call, in arrival order. Returns how many messages there were. */
    int takeAll (std::vector<juce::String>& lines, std::vector<LearnNote>& notes);

    /** The learn generation that notes are stamped with (MidiLearn::mappingGeneration), or
        nullptr. The engine swaps it only while no cycle runs. */
    std::atomic<const std::atomic<int>*> learnGeneration { nullptr };

    std::atomic<int> malformedEvents { 0 }; // skipped as malformed
    std::atomic<int> droppedHits { 0 };     // hits, pedal movements and chokes that found the hit queue full
    std::atomic<int> droppedMessages { 0 }; // messages the message thread's queue had no room for

private:
    struct RawMessage
    {
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
        int generation = 0;
        double timeStamp = 0.0;
        PieceId piece = piece::none;
        int zone = 0;
        PadConditioner::Verdict verdict = PadConditioner::Verdict::keep;
    };

    MidiHitRouter router;
    double framesTaken = 0.0; // the frame clock of the cycles taken, for the conditioner's times
    std::array<RawMessage, capacity> messages {};
    juce::AbstractFifo fifo { capacity };
};
