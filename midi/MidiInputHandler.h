#pragma once

#include "midi/MidiHitRouter.h"
#include "midi/MidiInputQueues.h"

/** The whole work of the MIDI input callback for one message: the hit path
    (MidiHitRouter), then the log line and the learn note for the message thread.
    MIDI input thread only. */
class MidiInputHandler
{
public:
    MidiInputHandler (MidiHitRouter router, MidiInputQueues& queues,
                      const std::atomic<int>& mappingGeneration) noexcept;

    void handleMessage (const juce::MidiMessage& message);

    /** The log line of a message: time stamp with three decimals, " | CH ", the
        channel (0 without one), " | ", the framework's description, and for a
        note-on with a velocity above 0 " | Nota " note " | Velocity " velocity; then, from
        what the router did with it, " | " + piece + zone for a zone other than the
        piece's main one (" | Tarola aro") and " | descartado: ..." for a strike the pad
        conditioning dropped. */
    static juce::String formatLogLine (const juce::MidiMessage& message, PieceId piece = piece::none, int zone = 0,
                                       PadConditioner::Verdict verdict = PadConditioner::Verdict::keep);

private:
    MidiHitRouter router;
    MidiInputQueues& queues;
    const std::atomic<int>& mappingGeneration;
};
