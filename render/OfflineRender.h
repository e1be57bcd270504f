#pragma once

#include "render/RenderOptions.h"

#include "midi/MidiFileReader.h"
#include "midi/MidiMap.h"
#include "settings/Presets.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

class SessionCore;

/** The map a render plays through: the factory map, or the mapping file's when
    one is given and it is a JSON object, as the play page reads it. warning is
    set when a given file could not be used. */
MidiMap renderMidiMap (const RenderOptions& options, juce::String& warning);

/** Reads the mixer file (checked only: the session reads it again) and the preset the options
    name, before anything is written; an error text when one cannot be used. */
juce::String readRenderMix (const RenderOptions& options, std::optional<PresetMix>& preset);
/** Applies them to a render's session after the kit, as the play page does: the kit's entry
    of the mixer file first, then the preset over it. */
void applyRenderMix (SessionCore& session, const RenderOptions& options, const std::optional<PresetMix>& preset);

/** What one render measured. */
struct RenderReport
{
    juce::int64 frames = 0;     // written to the WAV
    juce::int64 midiFrames = 0; // the MIDI file's length
    double cpuSeconds = 0.0;    // processor time spent inside the engine's blocks
    int hits = 0;               // hits queued
    int pedalEvents = 0;        // hi-hat pedal movements queued (controller 4 with "Pedal CC4" on)
    int chokeEvents = 0;        // cymbal chokes queued (polyphonic aftertouch on a crash or ride note)
    int droppedHits = 0;        // events that found the queue full
    int blocks = 0;
    float peak = 0.0f; // largest absolute output sample
    int nonFiniteSamples = 0;

    juce::int64 midiStartFrame = 0;  // where the MIDI (and the song) start: after the count-in
    juce::int64 songStartFrame = -1; // -1: no song, or it never started
    double songSeconds = 0.0;        // the song's length in song time
    int peakCount = 0;               // the engine's counters at the end
    int overloadCount = 0;
    int maxVoices = 0;       // the most busy voices at the end of a block
    juce::String kitMessage; // the kit loader's message; empty without --kit
};

/** tiskalon-render's MIDI render: reads the MIDI file, sets the offline driver's session up
    as the play page does (the map, "Pedal CC4", the kit folder when one is given (a kit
    without usable samples is an error, and nothing is written), the mixer file's entry and
    the preset, the song and the metronome), and drives it with the file's messages into a
    WAV file. Returns an error text, empty on success. It needs no GUI module and no device. */
juce::String renderMidiToWav (const RenderOptions& options, RenderReport& report, const MidiMap& map);
