#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/** One MIDI message and the device frame it falls on. */
struct TimedMessage
{
    juce::int64 frame = 0;
    juce::MidiMessage message;
};

/** A Standard MIDI File as a performance: every message of every track on its frame. */
struct MidiPerformance
{
    std::vector<TimedMessage> messages; // sorted by frame, file order within a frame
    double lastSeconds = 0.0;           // the time of the last event, 0 or more
};

/** The messages of every track, sorted by frame (file order within a frame). The
    MIDI file's time stamps must be in seconds. */
std::vector<TimedMessage> messagesFromMidi (const juce::MidiFile& midi, double sampleRate);

/** Reads a Standard MIDI File from the stream; nothing when it is not one. Note-offs are
    not paired with their note-ons (the engine has no use for the pairs, and pairing is
    quadratic in the notes of a track that has no note-offs). */
std::optional<MidiPerformance> readMidiPerformance (juce::InputStream& in, double sampleRate);
