// tiskalon-render: renders a Standard MIDI File through the audio engine to a WAV
// file, offline and block by block, and prints what it measured.

#include "core/CommandLine.h"
#include "core/VersionText.h"
#include "RenderCommandLine.h"
#include "render/OfflineRender.h"
#include "TakeRenderTool.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const commandline::Utf8Console console;
    const auto args = commandline::arguments (argc, argv);

    RenderOptions options;
    if (const auto error = parseRenderOptions (args, options); error.isNotEmpty())
    {
        std::cerr << "tiskalon-render: " << error << "\n" << renderUsage();
        return 2;
    }
    if (options.showHelp)
    {
        std::cout << renderUsage();
        return 0;
    }
    if (options.showVersion)
    {
        std::cout << versionText ("tiskalon-render", JUCE_APPLICATION_VERSION_STRING);
        return 0;
    }

    juce::String warning;
    const auto map = renderMidiMap (options, warning);
    if (warning.isNotEmpty())
        std::cerr << "tiskalon-render: " << warning << "\n";

    if (int exitCode = 0; renderIfTake (options, map, exitCode))
        return exitCode;

    RenderReport report;
    const auto error = renderMidiToWav (options, report, map);
    if (report.kitMessage.isNotEmpty())
        std::cout << "kit=" << report.kitMessage << "\n";
    if (error.isNotEmpty())
    {
        std::cerr << "tiskalon-render: " << error << "\n";
        return 1;
    }

    const double audioSeconds = (double) report.frames / options.sampleRate;
    const auto print = [] (const char* name, const juce::String& value) { std::cout << name << "=" << value << "\n"; };
    print ("audio_seconds", juce::String (audioSeconds, 6));
    print ("cpu_seconds", juce::String (report.cpuSeconds, 6));
    print ("realtime_factor", juce::String (report.cpuSeconds > 0.0 ? audioSeconds / report.cpuSeconds : 0.0, 1));
    print ("hits", juce::String (report.hits));
    print ("pedal_events", juce::String (report.pedalEvents));
    print ("choke_events", juce::String (report.chokeEvents));
    print ("dropped_hits", juce::String (report.droppedHits));
    print ("frames", juce::String (report.frames));
    print ("midi_frames", juce::String (report.midiFrames));
    print ("ring_out_frames", juce::String (report.frames - report.midiStartFrame - report.midiFrames));
    print ("midi_start_frame", juce::String (report.midiStartFrame));
    print ("song_seconds", juce::String (report.songSeconds, 6));
    print ("song_start_frame", juce::String (report.songStartFrame));
    print ("peak_count", juce::String (report.peakCount));
    print ("overload_count", juce::String (report.overloadCount));
    print ("max_voices", juce::String (report.maxVoices));
    print ("blocks", juce::String (report.blocks));
    print ("sample_rate", juce::String (options.sampleRate, 0));
    print ("block_frames", juce::String (options.blockSize));
    print ("peak", juce::String (report.peak, 6));
    print ("non_finite_samples", juce::String (report.nonFiniteSamples));
    return report.nonFiniteSamples == 0 ? 0 : 1;
}
