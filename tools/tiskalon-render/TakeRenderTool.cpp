#include "TakeRenderTool.h"

#include "practice/TakeFile.h"
#include "render/TakeRender.h"
#include "session/SessionCore.h"
#include "settings/Presets.h"
#include "settings/SettingsFile.h"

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
    if (options.mixerFile != juce::File() && settings::parseXmlFile (options.mixerFile) == nullptr)
    {
        std::cerr << "tiskalon-render: cannot read the mixer file " << options.mixerFile.getFullPathName() << "\n";
        return true;
    }
    std::optional<PresetMix> preset;
    if (options.presetFile != juce::File())
    {
        preset = presets::readPresetFile (options.presetFile);
        if (! preset)
        {
            std::cerr << "tiskalon-render: " << presets::errorText << ": " << options.presetFile.getFullPathName() << "\n";
            return true;
        }
    }

    TakeRenderJob job;
    job.take = options.midiFile;
    job.out = options.outFile;
    job.format = takerender::formatFor (options.outFile);
    job.sampleRate = options.sampleRate;
    job.blockSize = options.blockSize;
    job.kitFolder = options.kitFolder;
    job.map = map;
    job.hiHatCC4 = options.hiHatCC4;
    job.musicVolume = options.musicVolume;
    job.maxSeconds = options.maxSeconds;
    // As the play page does: the kit's stored mix first, then a preset over it.
    job.setUpMix = [&] (SessionCore& session)
    {
        if (options.mixerFile != juce::File())
            session.loadMixerSettings (options.mixerFile, options.kitFolder.getFullPathName());
        if (preset)
            session.applyPreset (*preset);
    };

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
