#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "kits/KitLoader.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"
#include "tests/kits/KitFixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace kitfixtures;

namespace
{
/** A kit in the folder layout: three files of distinct pitch in snare/medium, one in kick/hard. */
void writeThreeVariationKit (const juce::File& kit)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (writeWav (kit.getChildFile ("snare/medium/0" + juce::String (i + 1) + ".wav"),
                               { hit (24000, 0.5f - 0.1f * (float) i, 48000.0, 150.0 + 40.0 * i) }, 48000.0));
    ASSERT_TRUE (writeWav (kit.getChildFile ("kick/hard/01.wav"), { hit (24000, 0.6f, 48000.0, 60.0) }, 48000.0));
}

/** Which of the layer's files each of n hits at one velocity started (index into the list). */
std::vector<int> filesPlayed (AudioEngine& engine, int pieceId, int layerIndex, int velocity, int hits)
{
    EngineTestAccess inside (engine);
    const auto& list = engine.getSampleBank().lists[(size_t) pieceId][(size_t) layerIndex];
    std::vector<int> played;
    for (int k = 0; k < hits; ++k)
    {
        inside.hitQueue.push (enginetest::hit (pieceId, velocity));
        enginetest::render (engine, 64, 64);
        // The pool was empty: hit k took voice k.
        const auto* sample = engine.getVoice (k).sample;
        int index = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (&list[i] == sample)
                index = (int) i;
        played.push_back (index);
    }
    return played;
}
} // namespace

TEST (KitVariations, ThreeFilesInALayerFolderAllPlayAndNeverTwiceInARow)
{
    TempFolder t;
    writeThreeVariationKit (t.get());
    auto read = kits::readKitSamples (t.get(), 2, 48000.0);
    ASSERT_EQ (read.bank.lists[piece::snare][layer::medium].size(), 3u);

    AudioEngine engine;
    engine.swapSampleBank (read.bank);
    engine.prepareToRender (48000.0, 64);
    EngineControl control (engine);

    // The default, "Aleatorio sin repetir".
    const auto random = filesPlayed (engine, piece::snare, layer::medium, 64, 6);
    for (size_t k = 1; k < random.size(); ++k)
        EXPECT_NE (random[k], random[k - 1]) << "hit " << k;
    EXPECT_EQ (std::set<int> (random.begin(), random.end()), (std::set<int> { 0, 1, 2 }));

    engine.prepareToRender (48000.0, 64);
    control.setVariationMode (piece::snare, (int) variation::Mode::alternate);
    EXPECT_EQ (filesPlayed (engine, piece::snare, layer::medium, 64, 6), (std::vector<int> { 0, 1, 2, 0, 1, 2 }));

    engine.prepareToRender (48000.0, 64);
    control.setVariationMode (piece::snare, (int) variation::Mode::firstOnly);
    EXPECT_EQ (filesPlayed (engine, piece::snare, layer::medium, 64, 6), std::vector<int> (6, 0));
}

TEST (KitVariations, OnlyTheFirstRendersExactlyAsAKitOfTheFirstFilesAlone)
{
    // What played before variations existed: the first file of each layer. A render of the
    // three-file kit with "Solo la primera" must be that render, sample for sample.
    TempFolder t;
    writeThreeVariationKit (t.get());
    auto full = kits::readKitSamples (t.get(), 2, 48000.0);
    auto firsts = kits::readKitSamples (t.get(), 2, 48000.0);
    for (auto& slotLists : firsts.bank.lists)
        for (auto& list : slotLists)
            if (list.size() > 1)
                list.resize (1);

    const auto renderHits = [] (SampleBank& bank, bool firstOnly)
    {
        AudioEngine engine;
        engine.swapSampleBank (bank);
        engine.prepareToRender (48000.0, 64);
        if (firstOnly)
            for (int p = 0; p < piece::count; ++p)
                EngineControl (engine).setVariationMode (p, (int) variation::Mode::firstOnly);
        EngineTestAccess inside (engine);
        enginetest::Stereo all;
        for (int k = 0; k < 12; ++k)
        {
            inside.hitQueue.push (enginetest::hit (k % 3 == 2 ? piece::kick : piece::snare, 30 + 8 * k));
            const auto part = enginetest::render (engine, 2000, 64);
            all.left.insert (all.left.end(), part.left.begin(), part.left.end());
            all.right.insert (all.right.end(), part.right.begin(), part.right.end());
        }
        return all;
    };

    const auto a = renderHits (full.bank, true);
    const auto b = renderHits (firsts.bank, false);
    ASSERT_EQ (a.left.size(), b.left.size());
    EXPECT_EQ (std::memcmp (a.left.data(), b.left.data(), a.left.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (a.right.data(), b.right.data(), a.right.size() * sizeof (float)), 0);
    // And the variations do change the sound.
    const auto c = renderHits (full.bank, false);
    EXPECT_NE (std::memcmp (a.left.data(), c.left.data(), a.left.size() * sizeof (float)), 0);
}
