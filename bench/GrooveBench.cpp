// Whole songs through the engine, as a user plays them: an 8-minute groove rendered in
// 64-frame blocks with the default mix, from a kit of 44.1 kHz files, at 44.1 kHz (every
// voice steps by exactly one frame) and at 48 kHz (fractional steps). A sparse groove
// (about 4 voices sounding), a dense one (about 85) and a file without notes show how the
// cost follows what sounds. The figure is the realtime factor: audio seconds over the
// engine's CPU seconds on this thread.
//
// With TISKALON_GROOVE_EXPORT=<folder> the grooves are also written there as MIDI files
// (sparse.mid, dense.mid, empty.mid) with the kit (kit/), for timing tiskalon-render.

#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "kits/KitLoader.h"
#include "midi/MidiHitRouter.h"
#include "midi/MidiMap.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ctime>

namespace
{
constexpr double kitRate = 44100.0;
constexpr double grooveSeconds = 480.0;
constexpr int blockFrames = 64;

/** Seconds of CPU time used by this thread. */
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** A kit of decaying noisy tones, one file per layer (or several, the variations of the
    layer): mono drums and hi-hats, stereo cymbals, lengths like those of real kits. */
void writeGrooveKit (const juce::File& folder, int variations = 1)
{
    struct SlotSound
    {
        double seconds, hz;
        bool stereo;
    };
    const SlotSound sounds[slot::count] = {
        { 3.0, 3100, true },  // crash1
        { 3.2, 2900, true },  // crash2
        { 0.45, 5200, false }, // hihat
        { 3.6, 3600, true },  // ride
        { 1.3, 150, false },  // tom1
        { 1.3, 120, false },  // tom2
        { 0.75, 190, false }, // snare
        { 1.4, 90, false },   // tom3
        { 0.85, 60, false },  // kick
        { 0.3, 4800, false }, // pedal
        { 1.6, 5000, false }, // open hi-hat
        { 0.8, 5100, false }, // half-open hi-hat
    };

    juce::WavAudioFormat wav;
    juce::Random rng (11);
    for (int s = 0; s < slot::count; ++s)
        for (int ly = 0; ly < layer::count; ++ly)
            for (int v = 0; v < variations; ++v)
            {
                const auto& sound = sounds[s];
                const int n = (int) (sound.seconds * kitRate);
                std::vector<float> l ((size_t) n), r ((size_t) n);
                const float amp = 0.25f + 0.2f * (float) ly;
                for (int i = 0; i < n; ++i)
                {
                    const double t = i / kitRate;
                    const float env = amp * (float) std::exp (-3.0 * t / sound.seconds);
                    const float tone = (float) std::sin (2.0 * juce::MathConstants<double>::pi * sound.hz * t);
                    l[(size_t) i] = env * (0.5f * tone + 0.5f * (rng.nextFloat() * 2.0f - 1.0f));
                    r[(size_t) i] = env * (0.5f * tone + 0.5f * (rng.nextFloat() * 2.0f - 1.0f));
                }

                auto file = folder.getChildFile (kits::slotFolderName (s))
                                .getChildFile (kits::layerFolderName (ly))
                                .getChildFile (v == 0 ? juce::String ("hit.wav") : "hit" + juce::String (v + 1) + ".wav");
                file.getParentDirectory().createDirectory();
                auto out = std::make_unique<juce::FileOutputStream> (file);
                const int channels = sound.stereo ? 2 : 1;
                std::unique_ptr<juce::AudioFormatWriter> w (
                    wav.createWriterFor (out.get(), kitRate, (unsigned) channels, 16, {}, 0));
                out.release();
                const float* ch[] = { l.data(), r.data() };
                w->writeFromFloatArrays (ch, channels, n);
            }
}

struct GrooveKit
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-groovebench-" + juce::Uuid().toString());

    explicit GrooveKit (int variations) { writeGrooveKit (folder, variations); }
    ~GrooveKit() { folder.deleteRecursively(); }

    /** The kit with one file a layer, or with three. */
    static GrooveKit& get (int variations = 1)
    {
        static GrooveKit one (1);
        if (variations == 1)
            return one;
        static GrooveKit three (3);
        return three;
    }
};

enum class Groove
{
    sparse,
    dense,
    empty
};

/** The groove as timed note-ons on channel 10 (factory notes), generated from a fixed seed. */
juce::MidiMessageSequence makeGroove (Groove kind)
{
    juce::MidiMessageSequence seq;
    juce::Random rng (kind == Groove::dense ? 31 : 17);
    const auto note = [&] (int pieceId, double t, int velocity)
    {
        const int n = pieceTable[pieceId].defaultNote;
        seq.addEvent (juce::MidiMessage::noteOn (10, n, (juce::uint8) juce::jlimit (1, 127, velocity)), t);
        seq.addEvent (juce::MidiMessage::noteOff (10, n), t + 0.05);
    };
    const auto vel = [&] (int centre) { return centre + rng.nextInt (21) - 10; };

    if (kind == Groove::sparse)
    {
        // 100 bpm rock beat: closed hi-hat eighths, kick and snare, a crash every four bars
        // and a short tom fill before it.
        const double beat = 60.0 / 100.0;
        for (int bar = 0; bar * 4 * beat < grooveSeconds - 4 * beat; ++bar)
        {
            const double t0 = bar * 4 * beat;
            for (int e = 0; e < 8; ++e)
                if (! (bar % 4 == 3 && e >= 6))
                    note (piece::hihat, t0 + e * beat / 2, vel (e % 2 == 0 ? 90 : 60));
            note (piece::kick, t0, vel (100));
            note (piece::kick, t0 + 2 * beat, vel (100));
            note (piece::kick, t0 + 2.5 * beat, vel (80));
            note (piece::snare, t0 + beat, vel (105));
            note (piece::snare, t0 + 3 * beat, vel (105));
            if (bar % 4 == 0)
                note (bar % 8 == 0 ? piece::crash1 : piece::crash2, t0, vel (110));
            if (bar % 4 == 3)
                for (int k = 0; k < 4; ++k)
                    note (k < 2 ? piece::tom1 : piece::tom3, t0 + 3 * beat + k * beat / 4, vel (95));
        }
    }
    else if (kind == Groove::dense)
    {
        // 160 bpm sixteenths everywhere: ride, both crashes on eighths, tom runs, double kick.
        const double sixteenth = 60.0 / 160.0 / 4.0;
        for (int k = 0; k * sixteenth < grooveSeconds - 1.0; ++k)
        {
            const double t = k * sixteenth;
            note (piece::ride, t, vel (85));
            note (piece::kick, t, vel (100));
            note (piece::hihat, t, vel (70));
            note (k % 3 == 0 ? piece::tom1 : (k % 3 == 1 ? piece::tom2 : piece::tom3), t, vel (95));
            if (k % 2 == 0)
            {
                note (k % 4 == 0 ? piece::crash1 : piece::crash2, t, vel (110));
                note (piece::snare, t, vel (100));
            }
        }
    }

    // Every file lasts the full eight minutes, also the one without notes.
    seq.addEvent (juce::MidiMessage::endOfTrack(), grooveSeconds);
    seq.sort();
    return seq;
}

void exportGrooves (const juce::File& folder)
{
    folder.createDirectory();
    const std::pair<Groove, const char*> files[] = { { Groove::sparse, "sparse.mid" },
                                                     { Groove::dense, "dense.mid" },
                                                     { Groove::empty, "empty.mid" } };
    for (const auto& [kind, name] : files)
    {
        // 960 ticks per quarter at 120 bpm: 1920 ticks per second. The tempo is written out,
        // since not every reader assumes 120 bpm without it.
        juce::MidiMessageSequence ticks;
        ticks.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        for (const auto* e : makeGroove (kind))
        {
            auto m = e->message;
            m.setTimeStamp (std::round (m.getTimeStamp() * 1920.0));
            ticks.addEvent (m);
        }
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (ticks);
        auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        midi.writeTo (out);
    }
    writeGrooveKit (folder.getChildFile ("kit"));
}

void runGroove (benchmark::State& state, Groove kind, double deviceRate, int variations = 1, int mode = -1)
{
    static const bool exported = []
    {
        if (const char* dir = std::getenv ("TISKALON_GROOVE_EXPORT"))
            exportGrooves (juce::File (juce::String::fromUTF8 (dir)));
        return true;
    }();
    juce::ignoreUnused (exported);

    const auto groove = makeGroove (kind);
    struct Timed
    {
        juce::int64 frame;
        juce::MidiMessage message;
    };
    std::vector<Timed> events;
    for (const auto* e : groove)
        if (e->message.isNoteOnOrOff() || e->message.isController())
            events.push_back ({ (juce::int64) std::llround (e->message.getTimeStamp() * deviceRate), e->message });

    auto engine = std::make_unique<AudioEngine>();
    EngineControl control (*engine);
    midimap::publishMidiMap (defaultMidiMap(), control.noteMap());
    if (! kits::isLoadSuccess (kits::loadKitSamples (GrooveKit::get (variations).folder, *engine, deviceRate)))
    {
        state.SkipWithError ("the groove kit did not load");
        return;
    }
    auto router = control.makeHitRouter();
    for (int p = 0; p < piece::count; ++p)
        control.setVariationMode (p, mode);

    const auto totalFrames = (juce::int64) std::ceil (grooveSeconds * deviceRate);
    std::vector<float> left ((size_t) blockFrames), right ((size_t) blockFrames);
    float* outputs[2] = { left.data(), right.data() };

    double voiceBlocks = 0.0, blocks = 0.0, cpuSeconds = 0.0;
    for (auto _ : state)
    {
        engine->prepareToRender (deviceRate, blockFrames);
        size_t next = 0;
        const double start = threadCpuSeconds();
        for (juce::int64 frame = 0; frame < totalFrames; frame += blockFrames)
        {
            // As the MIDI thread would have: every message due before the block's end.
            while (next < events.size() && events[next].frame < frame + blockFrames)
                router.route (events[next++].message);
            engine->renderBlock (outputs, 2, blockFrames);
            voiceBlocks += control.load().activeVoices;
            blocks += 1.0;
        }
        const double seconds = threadCpuSeconds() - start;
        benchmark::DoNotOptimize (left.data());
        state.SetIterationTime (seconds);
        cpuSeconds += seconds;
    }

    state.counters["realtime_factor"] = cpuSeconds > 0.0 ? grooveSeconds * (double) state.iterations() / cpuSeconds : 0.0;
    state.counters["mean_voices"] = blocks > 0.0 ? voiceBlocks / blocks : 0.0;
    // The kit's frames in memory: with three files a layer the groove kit no longer fits
    // the last-level cache, which is what its dense figure pays for.
    state.counters["kit_MiB"] = (double) engine->getSampleBank().memoryBytes() / (1024.0 * 1024.0);
}

void GrooveSparse44k (benchmark::State& s) { runGroove (s, Groove::sparse, 44100.0); }
void GrooveSparse48k (benchmark::State& s) { runGroove (s, Groove::sparse, 48000.0); }
void GrooveDense44k (benchmark::State& s) { runGroove (s, Groove::dense, 44100.0); }
void GrooveDense48k (benchmark::State& s) { runGroove (s, Groove::dense, 48000.0); }
void GrooveEmpty44k (benchmark::State& s) { runGroove (s, Groove::empty, 44100.0); }
void GrooveEmpty48k (benchmark::State& s) { runGroove (s, Groove::empty, 48000.0); }
// The same kit with three files a layer, taken at random without repeats (the default).
void GrooveSparseVariations48k (benchmark::State& s) { runGroove (s, Groove::sparse, 48000.0, 3); }
void GrooveDenseVariations48k (benchmark::State& s) { runGroove (s, Groove::dense, 48000.0, 3); }
// ... and with "Solo la primera": the same kit in memory, one file a layer played.
void GrooveDenseVariationsFirst48k (benchmark::State& s) { runGroove (s, Groove::dense, 48000.0, 3, 2); }
} // namespace

// One pass over eight minutes is long enough to time; repetitions give the spread.
BENCHMARK (GrooveSparse44k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (GrooveSparse48k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (GrooveDense44k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (GrooveDense48k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (GrooveEmpty44k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (GrooveEmpty48k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (GrooveSparseVariations48k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (GrooveDenseVariations48k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (GrooveDenseVariationsFirst48k)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
