// The engine's device callback per block, with a constant number of busy voices.

#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "tests/support/EngineTestAccess.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int benchSampleFrames = 4 * 44100;

/** A kit with a 4 s stereo 44.1 kHz sample in every layer of the ten pieces, so voices
    interpolate at a fractional step and run long before they need re-triggering; with
    variations above 1, that many copies a layer, which the hits take in turn at random. */
SampleBank makeBenchBank (int variations = 1, bool zones = false)
{
    juce::Random random (7);
    SampleEntry s;
    s.sampleRate = 44100.0;
    for (int i = 0; i < benchSampleFrames; ++i)
    {
        s.left.push_back (0.2f * (random.nextFloat() - 0.5f));
        s.right.push_back (0.2f * (random.nextFloat() - 0.5f));
    }

    SampleBank bank;
    for (int p = 0; p < piece::count; ++p)
        for (auto& list : bank.lists[(size_t) p])
            for (int v = 0; v < variations; ++v)
                list.push_back (s);
    // With zones: sounds for the snare's rim and cross-stick and the ride's bell; the other
    // zones fall back to their piece's sound.
    for (const int place : { slot::ofZone (piece::snare, 1), slot::ofZone (piece::snare, 2), slot::ofZone (piece::ride, 4) })
        for (auto& list : bank.lists[(size_t) place])
            for (int v = 0; zones && v < variations; ++v)
                list.push_back (s);
    return bank;
}

/** Hits for the voices that ended; at spread frames inside the next block when
    insideFrames > 1, else on its first frame. */
void topUpVoices (AudioEngine& engine, int wanted, int& counter, int insideFrames = 0, bool zones = false)
{
    for (int missing = wanted - engine.countBusyVoices(); missing > 0; --missing, ++counter)
    {
        HitEvent e;
        e.piece = counter % piece::count == piece::hihat ? piece::snare : counter % piece::count;
        e.velocity = 30 + counter % 98;
        e.note = pieceTable[e.piece].defaultNote;
        e.offset = insideFrames > 1 ? 1 + (counter * 37) % (insideFrames - 1) : 0;
        if (zones)
            e.zone = (counter / piece::count) % 5;
        EngineTestAccess (engine).hitQueue.push (e);
    }
}

/** Every strip with all three bands away from 0 dB, the compressor above its threshold
    and a reverb send; levels high enough that the master limiter keeps working. */
void engageAllEffects (AudioEngine& engine)
{
    for (int p = 0; p < piece::count; ++p)
    {
        auto& c = EngineTestAccess (engine).channels[(size_t) p];
        c.low = 6.0f;
        c.mid = p % 2 == 0 ? -4.0f : 5.0f;
        c.high = 3.0f;
        c.compress = true;
        c.threshold = -24.0f;
        c.ratio = 2.0f;
        c.reverb = 0.5f;
        c.gain = 1.5f;
    }
    EngineTestAccess (engine).limiter = true;
    EngineTestAccess (engine).masterVolume = 1.0f;
}

void runEngineCallback (benchmark::State& state, bool allEffects, bool hitsInside = false, int variations = 1,
                        int mode = -1, bool zones = false)
{
    const int wanted = (int) state.range (0);
    const int frames = (int) state.range (1);

    auto engine = std::make_unique<AudioEngine>();
    auto bank = makeBenchBank (variations, zones);
    engine->swapSampleBank (bank);
    for (int p = 0; p < piece::count; ++p)
        EngineControl (*engine).setVariationMode (p, mode);
    for (int p = 0; p < piece::count; p += 2)
        EngineTestAccess (*engine).channels[(size_t) p].pitch = 3.0f; // some pieces off their natural rate
    if (allEffects)
        engageAllEffects (*engine);
    engine->prepareToRender (deviceRate, frames);
    engine->setMeasuresLoad (true); // as a device start leaves it: every block times itself

    std::vector<float> left ((size_t) frames), right ((size_t) frames);
    float* outputs[2] = { left.data(), right.data() };
    const juce::AudioIODeviceCallbackContext context {};

    int counter = 0;
    topUpVoices (*engine, wanted, counter);
    engine->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, frames, context);

    // With effects, measure the steady state: gains faded in, reverb and compressors busy.
    for (int done = 0; allEffects && done < (int) (0.2 * deviceRate); done += frames)
    {
        topUpVoices (*engine, wanted, counter);
        engine->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, frames, context);
    }

    double callbackSeconds = 0.0, busyAfterCalls = 0.0;
    for (auto _ : state)
    {
        // Voices that ended are re-triggered outside the timed call, so the count holds.
        topUpVoices (*engine, wanted, counter, hitsInside ? frames : 0, zones);
        const auto start = std::chrono::steady_clock::now();
        engine->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, frames, context);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        state.SetIterationTime (seconds);
        callbackSeconds += seconds;
        busyAfterCalls += engine->countBusyVoices();
    }

    // A voice may end in any call and is replaced before the next, so the count after a call
    // dips now and then; on average it must hold (stolen or lost voices would pull it down).
    const double meanBusy = state.iterations() > 0 ? busyAfterCalls / (double) state.iterations() : 0.0;
    state.counters["mean_voices"] = meanBusy;
    if (meanBusy < wanted - 0.5)
        state.SkipWithError ("the busy-voice count drifted");
    if (allEffects && wanted > 0 && EngineTestAccess (*engine).outputPeakHold.load() < 0.94f)
        state.SkipWithError ("the mix never reached the limiter");

    // Block duration over callback time: how many times faster than real time.
    const double blockSeconds = (double) frames / deviceRate;
    state.counters["realtime_factor"] =
        callbackSeconds > 0.0 ? blockSeconds * (double) state.iterations() / callbackSeconds : 0.0;
}

void EngineCallback (benchmark::State& state) { runEngineCallback (state, false); }

/** The same with every effect working: equalisers, compressors, reverb and limiter. */
void EngineCallbackAllEffects (benchmark::State& state) { runEngineCallback (state, true); }

/** The same, with the hits that replace ended voices landing inside the block, so the
    block is rendered in passes split at their frames. */
void EngineCallbackHitsInside (benchmark::State& state) { runEngineCallback (state, false, true); }

/** EngineCallback with three variations a layer ("Aleatorio sin repetir", the default). */
void EngineCallbackVariations (benchmark::State& state) { runEngineCallback (state, false, false, 3); }

/** ... and with "Solo la primera": the same bank, the first copy of a layer played. */
void EngineCallbackVariationsFirst (benchmark::State& state) { runEngineCallback (state, false, false, 3, 2); }

/** EngineCallbackHitsInside with hits on every zone, some with sounds of their own. */
void EngineCallbackZones (benchmark::State& state) { runEngineCallback (state, false, true, 1, -1, true); }
} // namespace

BENCHMARK (EngineCallbackAllEffects)
    ->ArgNames ({ "voices", "frames" })
    ->ArgsProduct ({ { 0, 96 }, { 64, 256 } })
    ->UseManualTime()
    ->Unit (benchmark::kNanosecond);

BENCHMARK (EngineCallback)
    ->ArgNames ({ "voices", "frames" })
    ->ArgsProduct ({ { 0, 4, 16, 48, 96 }, { 64, 256 } })
    ->UseManualTime()
    ->Unit (benchmark::kNanosecond);

BENCHMARK (EngineCallbackVariations)
    ->ArgNames ({ "voices", "frames" })
    ->ArgsProduct ({ { 16, 96 }, { 64, 256 } })
    ->UseManualTime()
    ->Unit (benchmark::kNanosecond);

BENCHMARK (EngineCallbackVariationsFirst)
    ->ArgNames ({ "voices", "frames" })
    ->ArgsProduct ({ { 16, 96 }, { 64, 256 } })
    ->UseManualTime()
    ->Unit (benchmark::kNanosecond);

BENCHMARK (EngineCallbackHitsInside)
    ->ArgNames ({ "voices", "frames" })
    ->ArgsProduct ({ { 16, 96 }, { 64, 256 } })
    ->UseManualTime()
    ->Unit (benchmark::kNanosecond);

BENCHMARK (EngineCallbackZones)
    ->ArgNames ({ "voices", "frames" })
    ->ArgsProduct ({ { 16, 96 }, { 64, 256 } })
    ->UseManualTime()
    ->Unit (benchmark::kNanosecond);
