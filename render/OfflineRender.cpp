#include "render/OfflineRender.h"

#include "core/PieceModel.h"
#include "core/SettingsFile.h"
#include "engine/SampleChooser.h"
#include "engine/SongFolder.h"
#include "kits/KitLoader.h"
#include "midi/ModuleMaps.h"
#include "render/OfflineDriver.h"
#include "render/StereoWavWriter.h"
#include "session/SessionCore.h"
#include "settings/Presets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
/** After the MIDI file ends the render goes on until every voice has ended, at most this long. */
constexpr double maxRingOutSeconds = 60.0;

/** Sets up the metronome and the song (the driver presses Play). Returns an error text. */
juce::String setUpPractice (OfflineDriver& driver, const RenderOptions& options, RenderReport& report)
{
    auto& engine = driver.getEngine();
    if (options.metronomeBpm > 0)
    {
        engine.setBpm (options.metronomeBpm);
        engine.setBeatsPerBar (options.beatsPerBar);
        engine.setMetronomeOn (true);
    }

    if (options.songFile == juce::File())
        return {};

    engine.setKeepPitch (options.keepPitch);
    engine.setSpeed (options.speed);
    songfolder::setDrumStemsMuted (options.muteDrumStems);
    if (auto error = driver.loadSong (options.songFile); error.isNotEmpty())
        return error;

    report.songSeconds = engine.getSongLength();
    // The render lasts as long as the song: a header that lies about its length must not
    // make it write hours of audio.
    const double performanceSeconds = report.songSeconds / options.speed + std::max (0, options.countInSeconds);
    if (options.seconds <= 0.0 && performanceSeconds > options.maxSeconds)
        return "the song lasts " + juce::String (performanceSeconds / 3600.0, 1) + " hours, longer than the limit of "
               + juce::String (options.maxSeconds, 0) + " s (--max-seconds): " + options.songFile.getFullPathName();
    if (options.loop && options.loopA >= report.songSeconds)
        return "--loop starts at or after the end of the song (" + juce::String (report.songSeconds, 3) + " s)";

    engine.setMusicVolume (options.musicVolume);
    if (options.loop)
        engine.setLoop (true, options.loopA, options.loopB);
    return {};
}

} // namespace

MidiMap renderMidiMap (const RenderOptions& options, juce::String& warning)
{
    warning = {};
    if (const auto* module = modules::find (options.module))
        return modules::mapOf (*module).map;
    if (options.mappingFile == juce::File())
        return defaultMidiMap();

    if (auto map = midimap::readFile (options.mappingFile))
        return *map;

    warning =
        "mapping file missing or not a JSON object, using the factory map: " + options.mappingFile.getFullPathName();
    return defaultMidiMap();
}

juce::String readRenderMix (const RenderOptions& options, std::optional<PresetMix>& preset)
{
    preset.reset();
    if (options.mixerFile != juce::File() && settings::parseXmlFile (options.mixerFile) == nullptr)
        return "cannot read the mixer file " + options.mixerFile.getFullPathName();
    if (options.presetFile != juce::File())
    {
        preset = presets::readPresetFile (options.presetFile);
        if (! preset)
            return juce::String (presets::errorText) + ": " + options.presetFile.getFullPathName();
    }
    return {};
}

void applyRenderMix (SessionCore& session, const RenderOptions& options, const std::optional<PresetMix>& preset)
{
    // As the play page does: the kit's stored mix (keyed by the kit folder, empty for the
    // built-in kit) first, then a preset over it.
    if (options.mixerFile != juce::File())
        session.loadMixerSettings (options.mixerFile, options.kitFolder.getFullPathName());
    if (preset)
        session.applyPreset (*preset);
}

juce::String renderMidiToWav (const RenderOptions& options, RenderReport& report, const MidiMap& map)
{
    report = {};

    if (! options.midiFile.existsAsFile())
        return "MIDI file not found: " + options.midiFile.getFullPathName();

    std::optional<MidiPerformance> performance;
    {
        juce::FileInputStream in (options.midiFile);
        if (! in.openedOk())
            return "cannot read MIDI file: " + options.midiFile.getFullPathName();
        performance = readMidiPerformance (in, options.sampleRate);
        if (! performance)
            return "not a valid Standard MIDI File: " + options.midiFile.getFullPathName();
    }

    const double rate = options.sampleRate;
    const int blockSize = options.blockSize;
    report.midiFrames = (juce::int64) std::ceil (performance->lastSeconds * rate);

    // Refused before anything is written: a damaged delta time can stretch a short file to days.
    const double performanceSeconds = performance->lastSeconds + (double) std::max (0, options.countInSeconds);
    if (options.seconds <= 0.0 && performanceSeconds > options.maxSeconds)
        return "the MIDI file lasts " + juce::String (performanceSeconds / 3600.0, 1) +
               " hours, longer than the limit of " + juce::String (options.maxSeconds, 0) +
               " s (--max-seconds): " + options.midiFile.getFullPathName();

    // The mix files are checked before the output is touched, so a bad one leaves no WAV.
    std::optional<PresetMix> preset;
    if (auto error = readRenderMix (options, preset); error.isNotEmpty())
        return error;

    // The session the program plays on, without a device, set up as the play page sets up its own.
    OfflineDriver driver (rate, blockSize);
    auto& session = driver.getSession();
    auto& control = driver.getEngine();
    if (const auto* module = modules::find (options.module))
        session.useMidiMap (map, modules::mapOf (*module).articulations);
    else
        session.useMidiMap (map);
    control.setHiHatCC4 (options.hiHatCC4);
    // Taken by the kit's load and the prepare below, which start the variations' turns.
    control.setVariationSeed (SampleChooser::defaultSeed + (std::uint64_t) options.variationSeed - 1);
    for (int p = 0; p < piece::count; ++p)
        control.setVariationMode (p, options.variations);

    if (options.kitFolder != juce::File())
        if (auto error = driver.loadKit (options.kitFolder, report.kitMessage); error.isNotEmpty())
            return error;

    driver.prepare();

    applyRenderMix (session, options, preset);
    if (auto error = setUpPractice (driver, options, report); error.isNotEmpty())
        return error;

    DriveOptions drive;
    if (options.seconds > 0.0)
        drive.totalFrames = (juce::int64) std::llround (options.seconds * rate);
    // As the Play button does: with the loop on, the song starts at A.
    drive.play = { options.songFile != juce::File(), options.countInSeconds, options.loop, options.loopA, options.loopB };
    drive.ringOutSeconds = maxRingOutSeconds;
    drive.songFrames = (juce::int64) std::ceil (report.songSeconds / options.speed * rate);

    options.outFile.deleteFile();
    StereoWavWriter writer;
    if (! writer.open (options.outFile, rate))
        return "cannot write " + options.outFile.getFullPathName();
    const RenderSink sink { options.outFile.getFullPathName(),
                            [&writer] (const float* left, const float* right, int n) { return writer.write (left, right, n); } };

    DriveReport driven;
    const auto error = driver.run (*performance, sink, drive, driven);
    report.frames = driven.frames;
    report.cpuSeconds = driven.cpuSeconds;
    report.hits = driven.hits;
    report.pedalEvents = driven.pedalEvents;
    report.chokeEvents = driven.chokeEvents;
    report.droppedHits = driven.droppedHits;
    report.blocks = driven.blocks;
    report.maxVoices = driven.maxVoices;
    report.songStartFrame = driven.songStartFrame;
    report.peak = writer.getPeak();
    report.nonFiniteSamples = (int) writer.getNonFiniteCount();
    if (error.isNotEmpty())
        return error;

    report.midiStartFrame = driven.eventsStartFrame;
    const auto counters = control.load();
    report.peakCount = counters.peakCount;
    report.overloadCount = counters.overloadCount;

    if (! writer.close())
        return "writing " + options.outFile.getFullPathName() + " failed";
    return {};
}
