// The backing track and the metronome inside the engine's block: the cost a song adds.

#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
/** A 60 s stereo 44.1 kHz sine written to a temporary WAV file, deleted afterwards. */
struct BenchSong
{
    BenchSong()
    {
        file = juce::File::createTempFile (".wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> buffer (2, 44100);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i,
                              0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
        for (int second = 0; second < 60; ++second)
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    ~BenchSong() { file.deleteFile(); }
    juce::File file;
};

/** range(0): 0 = no song, 1 = a song at speed 1, 2 = a song at speed 0.75; the metronome clicks in all. */
void EngineBlockWithSong (benchmark::State& state)
{
    static BenchSong song;
    constexpr int frames = 256;

    auto engine = std::make_unique<AudioEngine>();
    EngineControl control (*engine);
    engine->prepareToRender (48000.0, frames);
    control.setMetronomeOn (true);
    if (state.range (0) > 0)
    {
        control.setSpeed (state.range (0) == 2 ? 0.75 : 1.0);
        control.loadSong (song.file);
        control.setLoop (true, 1.0, 50.0);
        control.resumeSong();
    }

    std::vector<float> left (frames), right (frames);
    float* outputs[2] = { left.data(), right.data() };

    for (auto _ : state)
    {
        state.PauseTiming();
        control.waitUntilBuffered (frames, 1000); // outside the measured block, as offline
        state.ResumeTiming();
        engine->renderBlock (outputs, 2, frames);
        benchmark::DoNotOptimize (left.data());
    }
    state.SetItemsProcessed (state.iterations() * frames);
}
} // namespace

BENCHMARK (EngineBlockWithSong)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
