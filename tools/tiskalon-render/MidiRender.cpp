#include "MidiRender.h"

#include "engine/AudioEngine.h"
#include "kits/KitLoader.h"
#include "midi/MidiHitRouter.h"
#include "midi/PieceModel.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
/** After the MIDI file ends the render goes on until every voice has ended, at most this long. */
constexpr double maxRingOutSeconds = 60.0;
} // namespace

namespace
{
/** Sets up the metronome and the song, and presses Play: the song starts now, or after the
    count-in. Returns an error text. */
juce::String setUpPractice (AudioEngine& engine, const RenderOptions& options, RenderReport& report)
{
    if (options.metronomeBpm > 0)
    {
        engine.metronome.bpm.store (options.metronomeBpm);
        engine.metronome.beatsPerBar.store (options.beatsPerBar);
        engine.metronome.metroOn.store (true);
    }

    if (options.songFile == juce::File())
        return {};

    if (! options.songFile.existsAsFile())
        return "song file not found: " + options.songFile.getFullPathName();

    auto& player = engine.player;
    player.setKeepPitch (options.keepPitch);
    player.setSpeed (options.speed);
    if (! player.loadSong (options.songFile))
        return "cannot play the song (not a readable audio file): " + options.songFile.getFullPathName();

    report.songSeconds = player.songLength();
    // The render lasts as long as the song: a header that lies about its length must not
    // make it write hours of audio.
    const double performanceSeconds = report.songSeconds / options.speed + std::max (0, options.countInSeconds);
    if (options.seconds <= 0.0 && performanceSeconds > options.maxSeconds)
        return "the song lasts " + juce::String (performanceSeconds / 3600.0, 1) + " hours, longer than the limit of "
               + juce::String (options.maxSeconds, 0) + " s (--max-seconds): " + options.songFile.getFullPathName();
    if (options.loop && options.loopA >= report.songSeconds)
        return "--loop starts at or after the end of the song (" + juce::String (report.songSeconds, 3) + " s)";

    player.musicVolume.store (options.musicVolume);
    if (options.loop)
    {
        player.loopA.store (options.loopA);
        player.loopB.store (options.loopB);
        player.loopOn.store (true);
    }

    // As the Play button does: with the loop on, the song starts at A.
    player.playSong (options.countInSeconds, options.loop, options.loopA, options.loopB);
    return {};
}

/** True when the next block starts the song that a count-in has been leading to. */
bool songStartsInNextBlock (const Metronome& metronome)
{
    return metronome.startPending.load() && metronome.countInRequest.load() == 0 &&
           metronome.countInRemaining.load() == 0;
}
} // namespace

MidiMap renderMidiMap (const RenderOptions& options, juce::String& warning)
{
    warning = {};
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

    auto engine = std::make_unique<AudioEngine>();
    midimap::publishMidiMap (map, engine->noteMap);
    engine->hiHatCC4.store (options.hiHatCC4);

    if (options.kitFolder != juce::File())
    {
        report.kitMessage = kits::loadKitSamples (options.kitFolder, *engine);
        if (! kits::isLoadSuccess (report.kitMessage))
            return "no usable samples in the kit " + options.kitFolder.getFullPathName();
    }

    engine->prepareToRender (rate, blockSize);
    MidiHitRouter router (engine->noteMap, engine->pedalPosition, engine->hiHatCC4, engine->hitQueue);

    // As the play page does: the kit's stored mix (keyed by the kit folder, empty for the
    // built-in kit) first, then a preset over it.
    if (options.mixerFile != juce::File())
        MixerSettings::load (options.mixerFile, options.kitFolder.getFullPathName(), MixValues::of (*engine));
    if (preset)
        presets::applyMix (*preset, MixValues::of (*engine));

    if (auto error = setUpPractice (*engine, options, report); error.isNotEmpty())
        return error;

    const bool withSong = options.songFile != juce::File();
    // Without a count-in the MIDI starts with the first block; with one, at the song's start.
    juce::int64 midiStart = withSong && options.countInSeconds > 0 ? -1 : 0;

    options.outFile.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (options.outFile);
    if (! stream->openedOk())
        return "cannot write " + options.outFile.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return "cannot create a WAV writer for " + options.outFile.getFullPathName();
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> block (2, blockSize);
    size_t nextMessage = 0;
    const auto ringOut = (juce::int64) std::ceil (maxRingOutSeconds * rate);

    auto renderOne = [&] (int n) -> juce::String
    {
        if (midiStart < 0 && songStartsInNextBlock (engine->metronome))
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

        // Faster than real time the decoder may lag behind: wait here, outside the block.
        if (withSong)
            engine->player.waitUntilBuffered (n, 10000);

        const auto start = std::chrono::steady_clock::now();
        engine->renderBlock (block.getArrayOfWritePointers(), 2, n);
        report.cpuSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        if (report.songStartFrame < 0 && withSong && engine->player.isPlaying())
            report.songStartFrame = report.frames;
        report.maxVoices = std::max (report.maxVoices, engine->stats.activeVoices.load());

        for (int c = 0; c < 2; ++c)
        {
            const float* data = block.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (data[i]))
                    ++report.nonFiniteSamples;
                else
                    report.peak = std::max (report.peak, std::abs (data[i]));
            }
        }

        if (! writer->writeFromFloatArrays (block.getArrayOfReadPointers(), 2, n))
            return "writing " + options.outFile.getFullPathName() + " failed";
        report.frames += n;
        ++report.blocks;
        return {};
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
        auto stillSounding = [&] { return engine->countBusyVoices() > 0 || (withSong && engine->player.isPlaying()); };

        while (stillSounding() && report.frames < limit)
            if (auto error = renderOne (blockSize); error.isNotEmpty())
                return error;
    }

    report.midiStartFrame = std::max<juce::int64> (0, midiStart);
    report.peakCount = engine->stats.peakCount.load();
    report.overloadCount = engine->stats.overloadCount.load();

    writer.reset();
    return {};
}
