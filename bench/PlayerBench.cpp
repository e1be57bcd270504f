// The song's share of the audio thread: one 64-frame block of the backing track (copy from the
// ring of decoded frames, rate conversion, mix into the output) at several speeds, a 44.1 kHz
// song on a 48 kHz device. Only the block is timed; the offline wait for the decoder is not.

#include "engine/BackingTrackPlayer.h"
#include "engine/Metronome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int blockFrames = 64;

/** A 20 s stereo song of noise and a tone, written once. */
const juce::File& benchSong()
{
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("tiskalon-bench-song", ".wav", false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 2, 24, {}, 0));
        juce::AudioBuffer<float> chunk (2, 44100);
        juce::Random random (3);
        for (int second = 0; second < 20; ++second)
        {
            for (int i = 0; i < chunk.getNumSamples(); ++i)
            {
                const float tone = 0.3f * (float) std::sin (0.0627 * (second * 44100 + i));
                chunk.setSample (0, i, tone + 0.1f * (random.nextFloat() - 0.5f));
                chunk.setSample (1, i, tone - 0.1f * (random.nextFloat() - 0.5f));
            }
            writer->writeFromAudioSampleBuffer (chunk, 0, chunk.getNumSamples());
        }
        return f;
    }();
    return file;
}

void SongBlock (benchmark::State& state)
{
    Metronome metronome;
    BackingTrackPlayer player (metronome);
    metronome.prepare (deviceRate);
    player.prepareToPlay (blockFrames, deviceRate);
    player.musicVolume.store (0.5f);
    player.setSpeed ((double) state.range (0) / 100.0);
    if (! player.loadSong (benchSong()))
    {
        state.SkipWithError ("no song");
        return;
    }
    player.loopA.store (2.0);
    player.loopB.store (12.0);
    player.loopOn.store (true);
    player.playSong (0, true, 2.0, 12.0);

    float left[blockFrames] {}, right[blockFrames] {};

    for (auto _ : state)
    {
        player.waitUntilBuffered (blockFrames, 10000);
        const auto start = std::chrono::steady_clock::now();
        const bool playing = player.renderBlock (blockFrames);
        player.addBlock (0, blockFrames, left, right);
        const auto took = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize (playing);
        benchmark::DoNotOptimize (left);
        state.SetIterationTime (std::chrono::duration<double> (took).count());
    }

    state.counters["empty_ring_blocks"] = (double) player.emptyRingBlocks.load();
    state.counters["loop_jumps"] = (double) player.loopJumps.load();
}
} // namespace

// Speed in percent: tape speed at 100 %, down-sampling above, up-sampling below.
BENCHMARK (SongBlock)->Arg (100)->Arg (75)->Arg (125)->UseManualTime()->Unit (benchmark::kNanosecond);
