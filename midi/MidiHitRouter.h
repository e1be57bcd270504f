#pragma once

#include "midi/HitQueue.h"
#include "midi/MidiMap.h"
#include "midi/PadConditioner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Turns one MIDI message into hit-queue events: controller 4 moves the hi-hat
    pedal, a note-on with a velocity above 0 becomes a hit through the note table, and
    polyphonic aftertouch of at least chokeThreshold on a note mapped to a crash or the
    ride (a drum module's edge grab) becomes a choke of that piece.
    The live MIDI input and the offline renderer both go through this, so a render
    plays pedal work exactly as the live input does.

    Lock-free and allocation-free; call it from the single producer of the queue. */
class MidiHitRouter
{
public:
    MidiHitRouter (const NoteTable& noteMap, std::atomic<int>& pedalPosition, const std::atomic<bool>& hiHatCC4,
                   HitQueue& hitQueue) noexcept;

    /** Strikes go through a pad conditioner with these settings (live input only: a take or a
        file is a performance already conditioned). The router keeps this producer's history. */
    void conditionWith (const PadParameters* parameters) noexcept { conditioner = PadConditioner (parameters); }

    /** What one message did. */
    struct Outcome
    {
        bool strike = false;      // a note-on with a velocity above 0, mapped or not
        bool hitQueued = false;   // a hit went into the queue
        bool pedalQueued = false; // a pedal movement went into the queue
        bool chokeQueued = false; // a cymbal choke went into the queue
        int dropped = 0;          // events lost because the queue was full
        PieceId piece = piece::none; // a strike on a mapped key: its piece and zone
        int zone = 0;
        int velocity = 0; // a queued hit: its velocity after the pad's curve
        PadConditioner::Verdict verdict = PadConditioner::Verdict::keep; // a strike the conditioner dropped
    };

    /** Key pressure from which a cymbal's edge counts as grabbed; below it is the release. */
    static constexpr int chokeThreshold = 64;

    /** True for the pieces that a grab stops: crash 1, crash 2 and the ride. */
    static bool isChokeable (PieceId id) noexcept;

    /** While *flag is true, a message that queues nothing else is queued as a soundless
        message (piece::soundlessMessage), so that a take being recorded gets it too. */
    void recordSoundless (const std::atomic<bool>* flag) noexcept { recording = flag; }

    /** Queues what the message asks for, to take effect at frame offset of the audio block
        that takes it (0: the block's first frame; see HitEvent::offset). timeMs is when it
        arrived on a steady millisecond clock, for the pad conditioner (negative: the
        message's time stamp). */
    Outcome route (const juce::MidiMessage& message, int offset = 0, double timeMs = -1.0) noexcept;

    /** True for a note-on with a velocity above 0; a velocity-0 note-on is a note-off. */
    static bool isStrike (const juce::MidiMessage& message) noexcept;

private:
    const NoteTable& noteMap;
    std::atomic<int>& pedalPosition;
    const std::atomic<bool>& hiHatCC4;
    HitQueue& hitQueue;
    const std::atomic<bool>* recording = nullptr;
    PadConditioner conditioner;

    Outcome routeSounding (const juce::MidiMessage& message, int offset, double timeMs) noexcept;
};
