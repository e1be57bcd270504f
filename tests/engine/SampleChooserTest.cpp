#include "engine/SampleChooser.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace enginetest;

namespace
{
/** A bank whose snare medium layer holds n variations (each one frame long apart: told by size). */
SampleBank bankWithVariations (int n)
{
    SampleBank bank;
    for (int i = 0; i < n; ++i)
        bank.lists[piece::snare][layer::medium].push_back (makeConstantSample (10 + i, 48000.0, 0.5f));
    return bank;
}

/** The variation index of each of count hits at velocity 64. */
std::vector<int> playSequence (SampleChooser& chooser, const SampleBank& bank, variation::Mode mode, int count)
{
    std::vector<int> played;
    for (int k = 0; k < count; ++k)
    {
        const auto c = chooser.choose (bank, piece::snare, 64, 86, mode);
        played.push_back (c.sample == nullptr ? -1 : c.sample->numFrames() - 10);
    }
    return played;
}
} // namespace

TEST (SampleChooser, EachModeTakesTheVariationsInItsOwnWay)
{
    for (const int n : { 1, 2, 3, 5, 8 })
    {
        const auto bank = bankWithVariations (n);
        SampleChooser chooser;
        chooser.prepare (bank, SampleChooser::defaultSeed);

        const auto first = playSequence (chooser, bank, variation::Mode::firstOnly, 20);
        EXPECT_EQ (first, std::vector<int> (20, 0)) << n;

        const auto turns = playSequence (chooser, bank, variation::Mode::alternate, 3 * n);
        for (int k = 0; k < 3 * n; ++k)
            EXPECT_EQ (turns[(size_t) k], k % n) << n;

        // Random: never twice in a row, and every variation within any 2n - 1 hits.
        const auto random = playSequence (chooser, bank, variation::Mode::randomNoRepeat, 400);
        for (size_t k = 1; k < random.size() && n > 1; ++k)
            ASSERT_NE (random[k], random[k - 1]) << n << " variations, hit " << k;
        for (size_t k = 0; k + (size_t) (2 * n - 1) <= random.size(); ++k)
        {
            const std::set<int> heard (random.begin() + (long) k, random.begin() + (long) k + 2 * n - 1);
            ASSERT_EQ ((int) heard.size(), n) << n << " variations, from hit " << k;
        }
    }
}

TEST (SampleChooser, TheSameSeedRepeatsTheSameChoicesAndAnotherSeedDiffers)
{
    const auto bank = bankWithVariations (4);
    SampleChooser a, b, c;
    a.prepare (bank, 7);
    b.prepare (bank, 7);
    c.prepare (bank, 8);
    const auto sa = playSequence (a, bank, variation::Mode::randomNoRepeat, 64);
    EXPECT_EQ (sa, playSequence (b, bank, variation::Mode::randomNoRepeat, 64));
    EXPECT_NE (sa, playSequence (c, bank, variation::Mode::randomNoRepeat, 64));

    // Restarting gives the sequence from its beginning again, without a new prepare.
    a.restart (7);
    EXPECT_EQ (sa, playSequence (a, bank, variation::Mode::randomNoRepeat, 64));
}

TEST (SampleChooser, RangedLayersAnswerTheirVelocitiesAndTheNearestOtherwise)
{
    // 1..20, 21..40, (gap) 61..80, 81..127 with an empty layer 41..50 that never plays.
    std::vector<RangedLayer> layers (5);
    const int ranges[5][2] = { { 1, 20 }, { 21, 40 }, { 41, 50 }, { 61, 80 }, { 81, 127 } };
    for (int k = 0; k < 5; ++k)
    {
        layers[(size_t) k].loVel = ranges[k][0];
        layers[(size_t) k].hiVel = ranges[k][1];
        if (k != 2)
            layers[(size_t) k].variations.push_back (makeConstantSample (10, 48000.0, 0.5f));
    }
    const struct
    {
        int velocity, layer;
    } cases[] = { { 0, 0 }, { 1, 0 }, { 20, 0 }, { 21, 1 }, { 40, 1 }, { 45, 1 }, { 50, 1 }, { 51, 3 },
                  { 52, 3 }, { 61, 3 }, { 80, 3 }, { 81, 4 }, { 127, 4 }, { 200, 4 } };
    for (auto c : cases)
        EXPECT_EQ (SampleChooser::chooseRangedLayer (layers, c.velocity), c.layer) << c.velocity;
    EXPECT_EQ (SampleChooser::chooseRangedLayer ({}, 64), -1);
}

TEST (SampleChooser, AKitsOwnRangesTakeThePlaceOfItsFolders)
{
    SampleBank bank;
    bank.lists[piece::kick][layer::hard].push_back (makeConstantSample (99, 48000.0, 0.5f));
    for (int k = 0; k < 8; ++k)
    {
        RangedLayer l;
        l.loVel = 1 + 16 * k;
        l.hiVel = std::min (127, 16 * (k + 1));
        l.variations.push_back (makeConstantSample (10 + k, 48000.0, 0.5f));
        bank.ranged[piece::kick].push_back (std::move (l));
    }
    SampleChooser chooser;
    chooser.prepare (bank, 1);
    for (int k = 0; k < 8; ++k)
    {
        const auto c = chooser.choose (bank, piece::kick, 8 + 16 * k, 86, variation::Mode::randomNoRepeat);
        ASSERT_NE (c.sample, nullptr);
        EXPECT_EQ (c.sample->numFrames(), 10 + k);
    }
    // A slot without samples plays nothing (the synthetic sound).
    EXPECT_EQ (chooser.choose (bank, piece::tom1, 64, 86, variation::Mode::alternate).sample, nullptr);
}

TEST (VariationMode, ThePieceSettingWinsThenTheKitsThenTheKitFiles)
{
    using variation::Mode;
    const struct
    {
        int piece, kit, files;
        Mode expected;
    } cases[] = {
        { -1, -1, -1, Mode::randomNoRepeat }, { -1, -1, 1, Mode::alternate },    { -1, 2, 1, Mode::firstOnly },
        { 1, 2, 0, Mode::alternate },         { 7, -1, -1, Mode::randomNoRepeat }, { -1, 9, 2, Mode::firstOnly },
    };
    for (auto c : cases)
        EXPECT_EQ (variation::effectiveMode (c.piece, c.kit, c.files), c.expected) << c.piece << " " << c.kit << " " << c.files;

    for (int m = 0; m < variation::modeCount; ++m)
        EXPECT_EQ (variation::modeFromName (variation::modeName ((Mode) m)), m);
    EXPECT_EQ (variation::modeFromName ("Random"), -1);
}

TEST (SampleChooser, ByLevelTheVelocityAsksForALevelAndTheSameSampleNeverPlaysTwiceInARow)
{
    // Ten samples at levels 0.1 .. 1.0, each told by its length.
    SampleBank bank;
    for (int k = 0; k < 10; ++k)
    {
        RangedLayer l;
        l.level = 0.1f * (float) (k + 1);
        l.variations.push_back (makeConstantSample (10 + k, 48000.0, 0.5f));
        bank.ranged[piece::snare].push_back (std::move (l));
    }
    bank.chosenByLevel[piece::snare] = true;
    SampleChooser chooser;
    chooser.prepare (bank, 3);

    int previous = -1;
    for (int v = 1; v <= 127; v += 2)
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            const auto c = chooser.choose (bank, piece::snare, v, 86, variation::Mode::randomNoRepeat);
            ASSERT_NE (c.sample, nullptr);
            const int k = c.sample->numFrames() - 10;
            // The level asked for runs from the softest to the hardest over the velocities; the
            // choice stays next to it (one neighbour away at most, when the nearest just played).
            const float target = 0.1f + 0.9f * (float) (v - 1) / 126.0f;
            EXPECT_LE (std::abs (0.1f * (float) (k + 1) - target), 0.1f + 0.05f * 0.9f + 1.0e-5f) << v;
            EXPECT_NE (k, previous) << "velocity " << v;
            previous = k;
        }
    // The softest and the hardest hits reach the ends of the scale.
    chooser.restart (3);
    EXPECT_EQ (chooser.choose (bank, piece::snare, 1, 86, variation::Mode::randomNoRepeat).sample->numFrames(), 10);
    EXPECT_EQ (chooser.choose (bank, piece::snare, 127, 86, variation::Mode::randomNoRepeat).sample->numFrames(), 19);
}
