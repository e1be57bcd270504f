// Loading a full kit (12 slots x 3 layers x 8 files of 2 s, 48 kHz stereo, 16-bit) against
// merely decoding the same files with the same readers. Loading is decode-bound: the
// analysis, balancing and bank building should add little on top.
// The same kit made of 44.1 kHz files, read for a device at 44.1 kHz (as they are) and at
// 48 kHz (resampled on the load workers), shows what the conversion costs in time and memory.

#include "kits/KitLoader.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
constexpr double kitRate = 48000.0;
constexpr double seconds = 2.0;
constexpr int frames = 96000; // 2 s at 48 kHz
constexpr int filesPerLayer = 8;

/** The generated kit, written once into a temporary folder and removed at exit. */
struct GeneratedKit
{
    explicit GeneratedKit (double fileRate = kitRate) : rate (fileRate) { write(); }

    const double rate;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-kitbench-" + juce::Uuid().toString());
    std::vector<juce::File> files;

    void write()
    {
        juce::WavAudioFormat wav;
        const int fileFrames = (int) (seconds * rate);
        std::vector<float> l ((size_t) fileFrames), r ((size_t) fileFrames);
        juce::Random rng (7);

        for (int s = 0; s < slot::count; ++s)
            for (int ly = 0; ly < layer::count; ++ly)
                for (int k = 0; k < filesPerLayer; ++k)
                {
                    const double hz = 60.0 + 40.0 * s + 7.0 * k;
                    const float amp = 0.2f + 0.25f * (float) ly;
                    for (int i = 0; i < fileFrames; ++i)
                    {
                        const float env = amp * (float) std::exp (-i / (0.3 * rate));
                        const float noise = rng.nextFloat() * 2.0f - 1.0f;
                        l[(size_t) i] =
                            env * (0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate) +
                                   0.3f * noise);
                        r[(size_t) i] = 0.9f * l[(size_t) i] + 0.05f * noise * env;
                    }

                    auto file = folder.getChildFile (kits::slotFolderName (s))
                                    .getChildFile (kits::layerFolderName (ly))
                                    .getChildFile ("hit" + juce::String (k + 1).paddedLeft ('0', 2) + ".wav");
                    file.getParentDirectory().createDirectory();
                    auto out = std::make_unique<juce::FileOutputStream> (file);
                    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), rate, 2, 16, {}, 0));
                    out.release();
                    const float* ch[] = { l.data(), r.data() };
                    w->writeFromFloatArrays (ch, 2, fileFrames);
                    files.push_back (file);
                }
    }

    ~GeneratedKit() { folder.deleteRecursively(); }

    static GeneratedKit& get()
    {
        static GeneratedKit kit;
        return kit;
    }

    static GeneratedKit& at44k()
    {
        static GeneratedKit kit (44100.0);
        return kit;
    }

    static double decodedBytes() { return 288.0 * frames * 2 * sizeof (float); }
};

void report (benchmark::State& state)
{
    state.SetBytesProcessed ((int64_t) (state.iterations() * GeneratedKit::decodedBytes()));
    state.counters["files"] = 288;
}

/** The whole load: listing, decoding, acceptance checks, attack analysis, balancing. */
void BM_LoadKit (benchmark::State& state)
{
    auto& kit = GeneratedKit::get();
    for (auto _ : state)
    {
        auto result = kits::readKitSamples (kit.folder);
        if (result.accepted != 288)
            state.SkipWithError ("kit did not load completely");
        benchmark::DoNotOptimize (result.bank);
    }
    report (state);
}

/** Decoding only, with the same readers, keeping every file's audio as the kit does. */
void BM_DecodeOnly (benchmark::State& state)
{
    auto& kit = GeneratedKit::get();
    for (auto _ : state)
    {
        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        std::vector<std::unique_ptr<juce::AudioBuffer<float>>> decoded;
        decoded.reserve (kit.files.size());

        for (auto& f : kit.files)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
            const auto n = (int) reader->lengthInSamples;
            auto buffer = std::make_unique<juce::AudioBuffer<float>> (2, n);
            reader->read (buffer.get(), 0, n, 0, true, true);
            decoded.push_back (std::move (buffer));
        }
        benchmark::DoNotOptimize (decoded);
    }
    report (state);
}

/** Decoding only, into one reused buffer: the floor, without any memory for the kit. */
void BM_DecodeOnlyReusedBuffer (benchmark::State& state)
{
    auto& kit = GeneratedKit::get();
    juce::AudioBuffer<float> buffer (2, frames);
    for (auto _ : state)
    {
        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        for (auto& f : kit.files)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
            const auto n = (int) reader->lengthInSamples;
            buffer.setSize (2, n, false, false, true);
            reader->read (&buffer, 0, n, 0, true, true);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    report (state);
}
} // namespace

/** The 44.1 kHz kit read at the device rate in the argument; bank_bytes is the memory of
    the samples' frames. */
void BM_LoadKit44kFilesAt (benchmark::State& state)
{
    auto& kit = GeneratedKit::at44k();
    const auto playbackRate = (double) state.range (0);
    double bytes = 0.0;
    for (auto _ : state)
    {
        auto result = kits::readKitSamples (kit.folder, kits::loadWorkers (playbackRate), playbackRate);
        if (result.accepted != 288)
            state.SkipWithError ("kit did not load completely");
        bytes = 0.0;
        for (auto& slotLists : result.bank.lists)
            for (auto& list : slotLists)
                for (auto& e : list)
                    bytes += (double) (e.left.capacity() + e.right.capacity()) * sizeof (float);
        benchmark::DoNotOptimize (result.bank);
    }
    state.counters["bank_bytes"] = bytes;
}

BENCHMARK (BM_LoadKit44kFilesAt)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->MinTime (2.0);

BENCHMARK (BM_DecodeOnlyReusedBuffer)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_DecodeOnly)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_LoadKit)->Unit (benchmark::kMillisecond)->MinTime (2.0);

namespace
{
/** What holding the kit costs by itself: new memory for every decoded frame, written
    once (the kernel maps and clears each page on first touch). */
void BM_FirstTouchOfKitMemory (benchmark::State& state)
{
    std::vector<float> source ((size_t) frames, 0.25f);
    for (auto _ : state)
    {
        std::vector<std::vector<float>> kept;
        kept.reserve (576);
        for (int i = 0; i < 576; ++i)
            kept.emplace_back (source.begin(), source.end());
        benchmark::DoNotOptimize (kept);
    }
    report (state);
}
} // namespace

BENCHMARK (BM_FirstTouchOfKitMemory)->Unit (benchmark::kMillisecond)->MinTime (2.0);
