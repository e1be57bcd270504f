#include "TakeRenderTool.h"

#include "practice/TakeFile.h"
#include "render/OfflineRender.h"
#include "render/TakeRender.h"

#include <iostream>

bool renderIfTake (const RenderOptions& options, const MidiMap& map, int& exitCode)
{
    if (options.songFile != juce::File() || options.seconds > 0.0 || options.metronomeBpm > 0
        || options.countInSeconds > 0 || options.loop)
        return false; // the plain render's options: the take's own setting would be overridden
    const auto take = readTakeFile (options.midiFile);
    if (! take || ! take->isTake)
        return false;

    exitCode = 1;
    std::optional<PresetMix> preset;
    if (const auto error = readRenderMix (options, preset); error.isNotEmpty())
    {
        std::cerr << "tiskalon-render: " << error << "\n";
        return true;
    }

    TakeRenderJob job;
    job.take = options.midiFile;
    job.out = options.outFile;
    job.format = takeexport::formatFor (options.outFile);
    job.sampleRate = options.sampleRate;
    job.blockSize = options.blockSize;
    job.kitFolder = options.kitFolder;
    job.map = map;
    job.hiHatCC4 = options.hiHatCC4;
    job.musicVolume = options.musicVolume;
    job.maxSeconds = options.maxSeconds;
    job.setUpMix = [&] (SessionCore& session) { applyRenderMix (session, options, preset); };

    TakeRenderReport report;
    const auto error = takerender::render (job, report);
    if (report.kitMessage.isNotEmpty())
        std::cout << "kit=" << report.kitMessage << "\n";
    if (error.isNotEmpty())
    {
        std::cerr << "tiskalon-render: " << error << "\n";
        return true;
    }
    std::cout << "take=1\n";
    std::cout << "audio_seconds=" << juce::String ((double) report.frames / options.sampleRate, 6) << "\n";
    std::cout << "hits=" << report.hits << "\n";
    std::cout << "frames=" << report.frames << "\n";
    std::cout << "song_start_frame=" << report.songStartFrame << "\n";
    std::cout << "blocks=" << report.blocks << "\n";
    std::cout << "sample_rate=" << juce::String (options.sampleRate, 0) << "\n";
    exitCode = 0;
    return true;
}
