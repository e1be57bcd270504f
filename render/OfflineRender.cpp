#include "render/OfflineRender.h"

#include "midi/ModuleMaps.h"

#include "render/StereoWavWriter.h"

#include "engine/AudioEngine.h"
#include "engine/SongFolder.h"
#include "kits/KitLoader.h"
#include "midi/MidiHitRouter.h"
#include "midi/PieceModel.h"
#include "session/SessionCore.h"
#include "settings/Presets.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>


namespace
{
/** After the MIDI file ends the render goes on until every voice has ended, at most this long. */
constexpr double maxRingOutSeconds = 60.0;

/** Processor time of this thread: the engine's own, not the time others on a busy machine
    took from it. Where the platform has no such clock, the steady clock stands in. */
double threadCpuSeconds() noexcept
{
#if defined(CLOCK_THREAD_CPUTIME_ID) && ! defined(_WIN32)
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
#else
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

/** About how many frames are rendered before they are checked and written out. */
constexpr int chunkFrames = 4096;

} // namespace

namespace
{
/** Sets up the metronome and the song, and presses Play: the song starts now, or after the
    count-in. Returns an error text. */
juce::String setUpPractice (EngineControl& engine, const RenderOptions& options, RenderReport& report)
{
    if (options.metronomeBpm > 0)
    {
        engine.setBpm (options.metronomeBpm);
        engine.setBeatsPerBar (options.beatsPerBar);
        engine.setMetronomeOn (true);
    }

    if (options.songFile == juce::File())
        return {};

    if (! options.songFile.existsAsFile())
        return "song file not found: " + options.songFile.getFullPathName();

    engine.setKeepPitch (options.keepPitch);
    engine.setSpeed (options.speed);
    songfolder::setDrumStemsMuted (options.muteDrumStems);
    if (! engine.loadSong (options.songFile))
        return "cannot play the song (not a readable audio file): " + options.songFile.getFullPathName();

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

    // As the Play button does: with the loop on, the song starts at A.
    engine.playSong (options.countInSeconds, options.loop, options.loopA, options.loopB);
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
    const auto& messages = performance->messages;
    report.midiFrames = (juce::int64) std::ceil (performance->lastSeconds * rate);

    // Refused before anything is written: a damaged delta time can stretch a short file to days.
    const double performanceSeconds = performance->lastSeconds + (double) std::max (0, options.countInSeconds);
    if (options.seconds <= 0.0 && performanceSeconds > options.maxSeconds)
        return "the MIDI file lasts " + juce::String (performanceSeconds / 3600.0, 1) +
               " hours, longer than the limit of " + juce::String (options.maxSeconds, 0) +
               " s (--max-seconds): " + options.midiFile.getFullPathName();

    // The mix files are checked before the output is touched, so a bad one leaves no WAV.
    if (options.mixerFile != juce::File() && settings::parseXmlFile (options.mixerFile) == nullptr)
        return "cannot read the mixer file " + options.mixerFile.getFullPathName();

    std::optional<PresetMix> preset;
    if (options.presetFile != juce::File())
    {
        preset = presets::readPresetFile (options.presetFile);
        if (! preset)
            return juce::String (presets::errorText) + ": " + options.presetFile.getFullPathName();
    }

    // The session the program plays on, without a device, set up as the play page sets up its own.
    auto session = std::make_unique<SessionCore> (SessionCore::offline);
    auto& engine = session->getEngine();
    auto& control = session->getEngineControl();
    if (const auto* module = modules::find (options.module))
        session->useMidiMap (map, modules::mapOf (*module).articulations);
    else
        session->useMidiMap (map);
    control.setHiHatCC4 (options.hiHatCC4);
    // Taken by the kit's load and the prepare below, which start the variations' turns.
    control.setVariationSeed (SampleChooser::defaultSeed + (std::uint64_t) options.variationSeed - 1);
    for (int p = 0; p < piece::count; ++p)
        control.setVariationMode (p, options.variations);

    if (options.kitFolder != juce::File())
    {
        report.kitMessage = session->loadKitSamples (options.kitFolder, rate);
        if (! kits::isLoadSuccess (report.kitMessage))
            return "no usable samples in the kit " + options.kitFolder.getFullPathName();
    }

    engine.prepareToRender (rate, blockSize);
    auto router = control.makeHitRouter();

    // As the play page does: the kit's stored mix (keyed by the kit folder, empty for the
    // built-in kit) first, then a preset over it.
    if (options.mixerFile != juce::File())
        session->loadMixerSettings (options.mixerFile, options.kitFolder.getFullPathName());
    if (preset)
        session->applyPreset (*preset);

    if (auto error = setUpPractice (control, options, report); error.isNotEmpty())
        return error;

    const bool withSong = options.songFile != juce::File();
    // Without a count-in the MIDI starts with the first block; with one, at the song's start.
    juce::int64 midiStart = withSong && options.countInSeconds > 0 ? -1 : 0;

    options.outFile.deleteFile();
    StereoWavWriter writer;
    if (! writer.open (options.outFile, rate))
        return "cannot write " + options.outFile.getFullPathName();

    // Blocks are rendered into a chunk of several and written a chunk at a time; the engine's
    // time is taken over a chunk, not for every block (two clock readings cost about as
    // much as a quiet block).
    juce::AudioBuffer<float> chunk (2, blockSize * std::max (1, chunkFrames / blockSize));
    int chunkUsed = 0;
    size_t nextMessage = 0;
    const auto ringOut = (juce::int64) std::ceil (maxRingOutSeconds * rate);

    double timedFrom = 0.0;
    bool timing = false;
    const auto startTiming = [&]
    {
        if (! timing)
            timedFrom = threadCpuSeconds();
        timing = true;
    };
    const auto stopTiming = [&]
    {
        if (timing)
            report.cpuSeconds += threadCpuSeconds() - timedFrom;
        timing = false;
    };

    const auto flush = [&]() -> juce::String
    {
        stopTiming();
        if (chunkUsed == 0)
            return {};
        const bool written = writer.write (chunk.getReadPointer (0), chunk.getReadPointer (1), chunkUsed);
        report.peak = writer.getPeak();
        report.nonFiniteSamples = writer.getNonFiniteCount();
        chunkUsed = 0;
        if (! written)
            return "writing " + options.outFile.getFullPathName() + " failed";
        return {};
    };

    auto renderOne = [&] (int n) -> juce::String
    {
        if (midiStart < 0 && control.isSongStartDue())
            midiStart = report.frames;

        // Every message of this block is routed before it, each on its own frame inside the
        // block, so the onsets do not depend on the block size.
        while (midiStart >= 0 && nextMessage < messages.size() &&
               midiStart + messages[nextMessage].frame < report.frames + n)
        {
            const auto offset = midiStart + messages[nextMessage].frame - report.frames;
            const auto outcome = router.route (messages[nextMessage].message, (int) std::max<juce::int64> (0, offset));
            report.hits += outcome.hitQueued ? 1 : 0;
            report.pedalEvents += outcome.pedalQueued ? 1 : 0;
            report.chokeEvents += outcome.chokeQueued ? 1 : 0;
            report.droppedHits += outcome.dropped;
            ++nextMessage;
        }

        // Faster than real time the decoder may lag behind: wait here, outside the engine's time.
        if (withSong)
        {
            stopTiming();
            control.waitUntilBuffered (n, 10000);
        }

        startTiming();
        float* const outputs[2] = { chunk.getWritePointer (0) + chunkUsed, chunk.getWritePointer (1) + chunkUsed };
        engine.renderBlock (outputs, 2, n);

        if (report.songStartFrame < 0 && withSong && control.isPlaying())
            report.songStartFrame = report.frames;
        report.maxVoices = std::max (report.maxVoices, control.load().activeVoices);

        chunkUsed += n;
        report.frames += n;
        ++report.blocks;
        return chunkUsed + blockSize > chunk.getNumSamples() ? flush() : juce::String();
    };

    if (options.seconds > 0.0)
    {
        const auto total = (juce::int64) std::llround (options.seconds * rate);
        while (report.frames < total)
            if (auto error = renderOne ((int) std::min<juce::int64> (blockSize, total - report.frames));
                error.isNotEmpty())
                return error;
    }
    else
    {
        // The MIDI file (after the count-in, when there is one), ending on its last frame, and
        // then one block more while an event on that very frame is still to be played.
        while (midiStart < 0 || report.frames < midiStart + report.midiFrames || nextMessage < messages.size())
        {
            if (midiStart < 0 && report.frames > (juce::int64) ((options.countInSeconds + 10) * rate))
                return "the song did not start after its count-in";
            const auto left = midiStart < 0 || report.frames >= midiStart + report.midiFrames
                                  ? (juce::int64) blockSize
                                  : midiStart + report.midiFrames - report.frames;
            if (auto error = renderOne ((int) std::min<juce::int64> (blockSize, left)); error.isNotEmpty())
                return error;
        }

        // Then until every voice and the song have ended.
        const auto midiEnd = midiStart + report.midiFrames;
        const auto songEnd =
            report.songStartFrame + (juce::int64) std::ceil (report.songSeconds / options.speed * rate);
        const auto limit = std::max (midiEnd, songEnd) + ringOut;
        auto stillSounding = [&] { return engine.countBusyVoices() > 0 || (withSong && control.isPlaying()); };

        while (stillSounding() && report.frames < limit)
            if (auto error = renderOne (blockSize); error.isNotEmpty())
                return error;
    }

    if (auto error = flush(); error.isNotEmpty())
        return error;

    report.midiStartFrame = std::max<juce::int64> (0, midiStart);
    const auto counters = control.load();
    report.peakCount = counters.peakCount;
    report.overloadCount = counters.overloadCount;

    if (! writer.close())
        return "writing " + options.outFile.getFullPathName() + " failed";
    return {};
}
