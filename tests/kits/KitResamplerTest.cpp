#include "engine/AudioEngine.h"
#include "kits/KitLoader.h"
#include "kits/KitResampler.h"
#include "kits/KitSwitcher.h"
#include "tests/kits/KitFixtures.h"
#include "tests/support/SineFit.h"

#include <gtest/gtest.h>
#include <soxr.h>

#include <cstring>

using namespace kitfixtures;

namespace
{
SampleEntry entryOf (std::vector<float> left, std::vector<float> right, double rate)
{
    SampleEntry e;
    e.mono = right.empty();
    e.left = std::move (left);
    e.right = std::move (right);
    e.sampleRate = rate;
    return e;
}

bool sameFrames (const SampleEntry& a, const SampleEntry& b)
{
    return a.sampleRate == b.sampleRate && a.mono == b.mono && a.left == b.left && a.right == b.right;
}
} // namespace

TEST (KitResampler, AToneComesOutAtTheNewRateWithNothingElseAbove100dBBelowIt)
{
    struct Case
    {
        double from, to;
    };
    for (const auto c : { Case { 44100.0, 48000.0 }, Case { 48000.0, 44100.0 }, Case { 44100.0, 96000.0 } })
    {
        const int n = (int) c.from; // one second
        auto e = entryOf (sinefit::tone (n, 1000.0, c.from), sinefit::tone (n, 1000.0, c.from, 0.25f), c.from);
        ASSERT_TRUE (kits::resampleEntry (e, c.to)) << c.from << " -> " << c.to;

        EXPECT_EQ (e.sampleRate, c.to);
        EXPECT_EQ (e.numFrames(), (int) std::lround (n * c.to / c.from));
        ASSERT_EQ (e.right.size(), e.left.size());

        // The middle of the second: the edges ring where the tone starts and stops abruptly.
        const int from = e.numFrames() / 5, len = e.numFrames() * 3 / 5;
        const auto left = sinefit::fit (e.left.data() + from, len, 1000.0, c.to);
        const auto right = sinefit::fit (e.right.data() + from, len, 1000.0, c.to);
        EXPECT_NEAR (left.toneRms, 0.5 / std::sqrt (2.0), 1.0e-4);
        EXPECT_NEAR (right.toneRms, 0.25 / std::sqrt (2.0), 1.0e-4);
        EXPECT_LT (left.residualDb(), -100.0) << c.from << " -> " << c.to;
        EXPECT_LT (right.residualDb(), -100.0) << c.from << " -> " << c.to;
    }
}

TEST (KitResampler, ASampleFedInPiecesGivesEveryFrameOfAConversionInOneCall)
{
    // The conversion feeds soxr a few thousand frames at a time; around and across those
    // pieces, no frame may be lost, doubled or left in the filter at the end.
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    juce::Random rng (11);
    for (const size_t n :
         { (size_t) 5, (size_t) 4095, (size_t) 4096, (size_t) 4097, (size_t) 3 * 4096 + 5, (size_t) 96000 })
        for (const auto& [from, to] : { std::pair { 44100.0, 48000.0 }, std::pair { 96000.0, 44100.0 } })
        {
            std::vector<float> source (n);
            for (auto& x : source)
                x = rng.nextFloat() - 0.5f;

            std::vector<float> whole ((size_t) std::ceil ((double) n * to / from) + 1);
            size_t used = 0, made = 0;
            ASSERT_EQ (soxr_oneshot (from, to, 1, source.data(), n, &used, whole.data(), whole.size(), &made, &io,
                                     &quality, nullptr),
                       nullptr);
            whole.resize (made);

            EXPECT_EQ (kits::resampleFrames (source.data(), n, from, to), whole)
                << n << " frames, " << from << " -> " << to;
        }
}

TEST (KitResampler, LeavesAnEntryAloneWhenThereIsNothingToConvert)
{
    const auto original = entryOf (sinefit::tone (1000, 440.0, 48000.0), {}, 48000.0);
    for (const double to : { 48000.0, 0.0, -1.0, std::nan ("") })
    {
        auto e = original;
        EXPECT_FALSE (kits::resampleEntry (e, to)) << to;
        EXPECT_TRUE (sameFrames (e, original)) << to;
    }

    // Two frames at 96 kHz would become one at 48 kHz: too short to play, kept as it is.
    const auto tiny = entryOf ({ 0.5f, 0.25f }, {}, 96000.0);
    auto e = tiny;
    EXPECT_FALSE (kits::resampleEntry (e, 48000.0));
    EXPECT_TRUE (sameFrames (e, tiny));

    // A mono entry stays mono.
    auto mono = entryOf (sinefit::tone (4410, 440.0, 44100.0), {}, 44100.0);
    ASSERT_TRUE (kits::resampleEntry (mono, 48000.0));
    EXPECT_TRUE (mono.mono);
    EXPECT_TRUE (mono.right.empty());
    EXPECT_EQ (mono.numFrames(), 4800);
}

TEST (KitLoading, FilesAreConvertedToThePlaybackRateAndFilesAtItAreReadAsTheyAre)
{
    TempFolder t;
    writeHit (t / "snare/hard/01.wav", 4800, 48000.0);
    writeHit (t / "kick/soft/01.wav", 9600, 44100.0);

    const auto asFiles = kits::readKitSamples (t.get(), 2);
    const auto at48k = kits::readKitSamples (t.get(), 2, 48000.0);
    ASSERT_EQ (at48k.accepted, 2);

    const auto& snare = at48k.bank.lists[piece::snare][layer::hard].front();
    const auto& kick = at48k.bank.lists[piece::kick][layer::soft].front();
    EXPECT_TRUE (sameFrames (snare, asFiles.bank.lists[piece::snare][layer::hard].front()));
    EXPECT_EQ (std::memcmp (&snare.loudness, &asFiles.bank.lists[piece::snare][layer::hard].front().loudness,
                            sizeof (float)),
               0);

    EXPECT_EQ (kick.sampleRate, 48000.0);
    EXPECT_EQ (kick.numFrames(), (int) std::lround (9600 * 48000.0 / 44100.0));
    // The attack is the one measured on the file's own frames.
    const auto& kickFile = asFiles.bank.lists[piece::kick][layer::soft].front();
    EXPECT_EQ (kick.loudness, kickFile.loudness);
    EXPECT_EQ (kick.peak, kickFile.peak);
    EXPECT_FALSE (kits::needsResampling (at48k.bank, 48000.0));
    EXPECT_TRUE (kits::needsResampling (asFiles.bank, 48000.0));
}

TEST (KitSwitcher, AfterARateChangeTheKitIsReadAgainAtTheNewRate)
{
    ScopedAppData data;
    TempFolder t;
    const auto kit = t / "Kits/Mixed";
    writeHit (kit.getChildFile ("snare/hard/01.wav"), 4800, 48000.0);
    writeHit (kit.getChildFile ("kick/soft/01.wav"), 9600, 44100.0);

    AudioEngine engine;
    engine.prepareToRender (44100.0, 256);
    kits::KitSwitcher switcher (engine);
    ASSERT_TRUE (switcher.loadKit (kit, {}));
    const auto& bank = engine.getSampleBank();
    EXPECT_EQ (bank.lists[piece::kick][layer::soft].front().numFrames(), 9600); // read as it is
    EXPECT_EQ (bank.lists[piece::snare][layer::hard].front().sampleRate, 44100.0);
    EXPECT_FALSE (switcher.matchEngineRate()); // nothing to do at the rate it was read at

    engine.prepareToRender (48000.0, 256);
    EXPECT_TRUE (switcher.matchEngineRate());
    EXPECT_FALSE (kits::needsResampling (engine.getSampleBank(), 48000.0));
    EXPECT_EQ (engine.getSampleBank().lists[piece::snare][layer::hard].front().numFrames(), 4800);
    EXPECT_EQ (engine.getSampleBank().totalSamples(), 2);
    EXPECT_FALSE (switcher.matchEngineRate());

    // The built-in kit has nothing to read again.
    ASSERT_TRUE (switcher.loadKit (juce::File(), {}));
    engine.prepareToRender (44100.0, 256);
    EXPECT_FALSE (switcher.matchEngineRate());
}

TEST (KitLoading, EverySampleOfALayerIsConverted)
{
    // The variations of a layer take turns, so every one of them plays.
    TempFolder t;
    writeHit (t / "snare/hard/01.wav", 4410, 44100.0, 0.5f);
    writeHit (t / "snare/hard/02.wav", 4410, 44100.0, 0.25f);

    const auto r = kits::readKitSamples (t.get(), 2, 48000.0);
    const auto& list = r.bank.lists[piece::snare][layer::hard];
    ASSERT_EQ (list.size(), 2u);
    for (auto& e : list)
    {
        EXPECT_EQ (e.sampleRate, 48000.0);
        EXPECT_EQ (e.numFrames(), 4800);
    }
    // Balanced on the files' own frames: the louder file gets the smaller gain.
    EXPECT_GT (list[1].gain, list[0].gain);
    EXPECT_FALSE (kits::needsResampling (r.bank, 48000.0));
}

TEST (KitLoading, AKitBalancesAlikeAtEveryPlaybackRate)
{
    // Samples at 44.1 and 48 kHz in one slot, read at either rate: whichever are converted,
    // every balancing gain is the one of the files as they are.
    TempFolder t;
    writeHit (t / "snare/hard/01.wav", 4410, 44100.0, 0.5f);
    writeHit (t / "snare/hard/02.wav", 4800, 48000.0, 0.3f);
    writeHit (t / "snare/medium/01.wav", 3000, 44100.0, 0.2f);
    writeHit (t / "kick/soft/01.wav", 9600, 48000.0, 0.7f);

    const auto asFiles = kits::readKitSamples (t.get(), 2);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto r = kits::readKitSamples (t.get(), 2, rate);
        ASSERT_EQ (r.accepted, 4);
        for (int s = 0; s < slot::count; ++s)
            for (int l = 0; l < layer::count; ++l)
            {
                const auto& a = asFiles.bank.lists[(size_t) s][(size_t) l];
                const auto& b = r.bank.lists[(size_t) s][(size_t) l];
                ASSERT_EQ (a.size(), b.size());
                for (size_t i = 0; i < a.size(); ++i)
                {
                    EXPECT_EQ (b[i].sampleRate, rate);
                    EXPECT_EQ (a[i].loudness, b[i].loudness) << rate;
                    EXPECT_EQ (a[i].peak, b[i].peak) << rate;
                    EXPECT_EQ (a[i].gain, b[i].gain) << s << "/" << l << " at " << rate;
                }
            }
    }
}
