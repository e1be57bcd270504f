#pragma once

#include <juce_core/juce_core.h>

/** What tiskalon-render is asked to do. New flags add a field here and a row to
    the flag table in RenderOptions.cpp. */
struct RenderOptions
{
    juce::File midiFile;
    juce::File outFile;
    double sampleRate = 48000.0;
    int blockSize = 256;
    juce::File presetFile; // a mix preset, applied after the mixer file
    juce::File mixerFile;  // a "mixer-v5.xml": the entry of the built-in kit is applied
    bool showHelp = false;
};

/** Reads the command line (without the program name). Returns an error text, empty
    when the options are complete and valid. */
juce::String parseRenderOptions (const juce::StringArray& args, RenderOptions& options);

/** The usage text, one flag a line. */
juce::String renderUsage();
