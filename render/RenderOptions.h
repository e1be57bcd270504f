#pragma once

#include <juce_core/juce_core.h>

/** What an offline render is asked to do (tiskalon-render's options). A new flag of the
    tool adds a field here and a row to the flag table in its RenderCommandLine.cpp. */
struct RenderOptions
{
    juce::File midiFile;
    juce::File outFile;
    juce::File kitFolder; // empty: the built-in kit
    double sampleRate = 48000.0;
    int blockSize = 256;
    juce::File mappingFile; // none: the factory map
    juce::String module;    // a drum module's map with its zones (modules::find), instead of a mapping file
    bool hiHatCC4 = true;   // "Pedal CC4"
    juce::File presetFile;  // a mix preset, applied after the mixer file
    juce::File mixerFile;   // a "mixer-v5.xml": the entry of the built-in kit is applied
    /** How each layer's variations take turns (a variation::Mode); -1: as the setting's
        default ("Aleatorio sin repetir", or what the kit's files say). */
    int variations = -1;
    /** The seed of the random variations: the same seed renders the same hits. */
    int variationSeed = 1;
    bool showHelp = false;
    bool showVersion = false;
    /** The longest performance (MIDI file plus count-in) rendered without --seconds: a
        damaged delta time can ask for days of audio. */
    double maxSeconds = 6.0 * 3600.0;

    // A backing track and the metronome under the performance.
    juce::File songFile;       // none: no song
    bool muteDrumStems = false; // a song folder's drum stems left out
    double speed = 1.0;        // 0.25..1.5
    bool keepPitch = false;    // "Tono fijo": time-stretched, the key kept
    float musicVolume = 0.25f; // 0..1
    bool loop = false;
    double loopA = 0.0, loopB = 0.0; // song seconds, A < B
    int countInSeconds = 0;          // 0: none
    int metronomeBpm = 0;            // 0: off
    int beatsPerBar = 4;
    double seconds = 0.0; // > 0: render exactly this long
};
