#pragma once

#include "RenderOptions.h"

#include "midi/HitQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** One hit and the device frame it falls on. */
struct TimedHit
{
    juce::int64 frame = 0;
    HitEvent event;
};

/** Note-ons of every track, mapped through the factory map; velocity 0 is no hit.
    The MIDI file's time stamps must be in seconds. Sorted by frame. */
std::vector<TimedHit> hitsFromMidi (const juce::MidiFile& midi, double sampleRate);

/** What one render measured. */
struct RenderReport
{
    juce::int64 frames = 0;     // written to the WAV
    juce::int64 midiFrames = 0; // the MIDI file's length
    double cpuSeconds = 0.0;    // time spent inside the engine's blocks
    int hits = 0;               // hits queued
    int droppedHits = 0;        // hits that found the queue full
    int blocks = 0;
    float peak = 0.0f; // largest absolute output sample
    int nonFiniteSamples = 0;
};

/** Reads the MIDI file, drives a fresh engine block by block through the same block
    the device callback runs, and writes the WAV. Returns an error text, empty on success. */
juce::String renderMidiToWav (const RenderOptions& options, RenderReport& report);
