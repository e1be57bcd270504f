#include "MidiRender.h"

#include "engine/AudioEngine.h"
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

std::vector<TimedHit> hitsFromMidi (const juce::MidiFile& midi, double sampleRate)
{
    const auto map = defaultMidiMap();
    std::vector<TimedHit> hits;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto* track = midi.getTrack (t);
        for (const auto* holder : *track)
        {
            const auto& m = holder->message;
            if (! m.isNoteOn()) // also rejects velocity 0, a note-off in disguise
                continue;
            const auto found = map.find (mapKey (m.getChannel(), m.getNoteNumber()));
            if (found == map.end())
                continue;

            TimedHit h;
            h.frame = (juce::int64) std::floor (std::max (0.0, m.getTimeStamp()) * sampleRate);
            h.event.piece = found->second;
            h.event.velocity = m.getVelocity();
            h.event.note = m.getNoteNumber();
            h.event.pedal = -1;
            hits.push_back (h);
        }
    }

    std::stable_sort (hits.begin(), hits.end(),
                      [] (const TimedHit& a, const TimedHit& b) { return a.frame < b.frame; });
    return hits;
}

juce::String renderMidiToWav (const RenderOptions& options, RenderReport& report)
{
    report = {};

    if (! options.midiFile.existsAsFile())
        return "MIDI file not found: " + options.midiFile.getFullPathName();

    juce::MidiFile midi;
    {
        juce::FileInputStream in (options.midiFile);
        if (! in.openedOk())
            return "cannot read MIDI file: " + options.midiFile.getFullPathName();
        if (! midi.readFrom (in, true))
            return "not a valid Standard MIDI File: " + options.midiFile.getFullPathName();
    }
    midi.convertTimestampTicksToSeconds();

    const double rate = options.sampleRate;
    const int blockSize = options.blockSize;
    const auto hits = hitsFromMidi (midi, rate);
    report.midiFrames = (juce::int64) std::ceil (std::max (0.0, midi.getLastTimestamp()) * rate);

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

    options.outFile.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (options.outFile);
    if (! stream->openedOk())
        return "cannot write " + options.outFile.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return "cannot create a WAV writer for " + options.outFile.getFullPathName();
    stream.release(); // the writer owns it now

    auto engine = std::make_unique<AudioEngine>();
    for (const auto& [key, pieceId] : defaultMidiMap())
        engine->noteMap[(size_t) key].store (pieceId);
    engine->prepareToRender (rate, blockSize);

    // As the play page does: the kit's stored mix first, then a preset over it.
    if (options.mixerFile != juce::File())
        MixerSettings::load (options.mixerFile, {}, MixValues::of (*engine));
    if (preset)
        presets::applyMix (*preset, MixValues::of (*engine));

    juce::AudioBuffer<float> block (2, blockSize);
    size_t nextHit = 0;
    const auto ringOutLimit = report.midiFrames + (juce::int64) std::ceil (maxRingOutSeconds * rate);

    auto renderOne = [&] (int n) -> juce::String
    {
        // Every hit of this block is queued before it, as the MIDI thread would have done.
        while (nextHit < hits.size() && hits[nextHit].frame < report.frames + n)
        {
            if (engine->hitQueue.push (hits[nextHit].event))
                ++report.hits;
            else
                ++report.droppedHits;
            ++nextHit;
        }

        const auto start = std::chrono::steady_clock::now();
        engine->renderBlock (block.getArrayOfWritePointers(), 2, n);
        report.cpuSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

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

    while (report.frames < report.midiFrames)
        if (auto error = renderOne ((int) std::min<juce::int64> (blockSize, report.midiFrames - report.frames));
            error.isNotEmpty())
            return error;

    while (engine->countBusyVoices() > 0 && report.frames < ringOutLimit)
        if (auto error = renderOne (blockSize); error.isNotEmpty())
            return error;

    writer.reset();
    return {};
}
