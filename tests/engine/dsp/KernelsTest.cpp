#include "engine/dsp/Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
/** Every vector table of this build and processor, against the scalar reference. */
std::vector<const dsp::Kernels*> vectorTables()
{
    std::vector<const dsp::Kernels*> tables;
    for (const auto* t : { dsp::sse2Kernels(), dsp::avx2Kernels() })
        if (t != nullptr)
            tables.push_back (t);
    return tables;
}

/** Pass lengths around every group size and remainder, and at the engine's pass length. */
constexpr int lengths[] = { 0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 33, 64, 100, 255, 256 };

/** The same bits, or both NaN (a NaN's payload is not part of the contract). */
bool same (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, 4);
    std::memcpy (&y, &b, 4);
    return x == y || (std::isnan (a) && std::isnan (b));
}

testing::AssertionResult sameValues (const std::vector<float>& expected, const std::vector<float>& actual)
{
    if (expected.size() != actual.size())
        return testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (! same (expected[i], actual[i]))
            return testing::AssertionFailure() << "at " << i << ": " << expected[i] << " expected, got " << actual[i];
    return testing::AssertionSuccess();
}

/** Buffers of random values with, when asked, the values that tell orders apart: -0, +0,
    infinities, NaN, the smallest subnormal, values above any ceiling. */
struct Values
{
    std::mt19937 rng;
    bool specials;

    Values (unsigned seed, bool withSpecials) : rng (seed), specials (withSpecials) {}

    float next()
    {
        std::uniform_real_distribution<float> uniform (-1.5f, 1.5f);
        if (specials && rng() % 16 == 0)
        {
            const float special[] = { -0.0f,
                                      0.0f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::denorm_min(),
                                      3.0f,
                                      -7.5f };
            return special[rng() % 8];
        }
        return uniform (rng);
    }

    std::vector<float> make (int n)
    {
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = next();
        return v;
    }
};

class KernelTable : public testing::TestWithParam<const dsp::Kernels*>
{
protected:
    const dsp::Kernels& scalar = dsp::scalarKernels();
    const dsp::Kernels& table = *GetParam();
};

TEST_P (KernelTable, VoiceKernelsAddTheScalarFrames)
{
    // addScaled, interpolate and addPicked into buses holding earlier voices: steps below,
    // at and above 1 (the AVX2 interpolation takes its eight frames from one window or pair
    // by pair), whole and fractional start positions, mono and stereo.
    const double steps[] = { 1.0, 0.5, 0.9187, 44100.0 / 48000.0, 48000.0 / 44100.0, 1.4983, 2.0, 3.7 };
    unsigned seed = 1;
    for (const int n : lengths)
        for (const double step : steps)
            for (const bool mono : { false, true })
            {
                const std::string name =
                    "n " + std::to_string (n) + ", step " + std::to_string (step) + (mono ? ", mono" : ", stereo");
                Values values (++seed, false);
                const double start = (seed % 3 == 0) ? 5.0 : 5.0 + 0.37 * (double) (seed % 7);
                // Room for every read: the interpolation's up to position + step (n + 1), the
                // scaled copy's n frames.
                const int length = std::max (n, (int) std::ceil (start + step * (n + 1))) + 2;
                const auto left = values.make (length), right = values.make (length);
                const auto busLeft = values.make (n), busRight = values.make (n);
                const float gain = 0.3f + 0.01f * (float) (seed % 50), level = seed % 2 == 0 ? 1.0f : 0.8137f;

                auto el = busLeft, er = busRight, al = busLeft, ar = busRight;
                scalar.addScaled (el.data(), er.data(), left.data(), right.data(), n, gain, level, mono);
                table.addScaled (al.data(), ar.data(), left.data(), right.data(), n, gain, level, mono);
                ASSERT_TRUE (sameValues (el, al)) << "addScaled, " << name;
                ASSERT_TRUE (sameValues (er, ar)) << "addScaled, " << name;

                el = al = busLeft;
                er = ar = busRight;
                double expectedPosition = start, position = start;
                scalar.interpolate (el.data(), er.data(), left.data(), mono ? left.data() : right.data(), mono, length,
                                    expectedPosition, step, n, gain, level);
                table.interpolate (al.data(), ar.data(), left.data(), mono ? left.data() : right.data(), mono, length,
                                   position, step, n, gain, level);
                ASSERT_TRUE (sameValues (el, al)) << "interpolate, " << name;
                ASSERT_TRUE (sameValues (er, ar)) << "interpolate, " << name;
                ASSERT_EQ (position, expectedPosition) << "interpolate, " << name;

                el = al = busLeft;
                er = ar = busRight;
                expectedPosition = position = start;
                scalar.addPicked (el.data(), er.data(), left.data(), expectedPosition, step, n, gain, level);
                table.addPicked (al.data(), ar.data(), left.data(), position, step, n, gain, level);
                ASSERT_TRUE (sameValues (el, al)) << "addPicked, " << name;
                ASSERT_TRUE (sameValues (er, ar)) << "addPicked, " << name;
                ASSERT_EQ (position, expectedPosition) << "addPicked, " << name;

                al = busLeft;
                ar = busRight;
                table.clearPair (al.data(), ar.data(), n);
                ASSERT_TRUE (sameValues (std::vector<float> ((size_t) n, 0.0f), al)) << "clearPair, " << name;
                ASSERT_TRUE (sameValues (std::vector<float> ((size_t) n, 0.0f), ar)) << "clearPair, " << name;
            }
}

TEST_P (KernelTable, StripKernelsGiveTheScalarFramesStatesAndPeaks)
{
    unsigned seed = 100;
    for (const int n : lengths)
        for (const bool specials : { false, true })
        {
            const std::string name = "n " + std::to_string (n) + (specials ? ", special values" : "");
            Values values (++seed, specials);
            const auto aLeft = values.make (n), aRight = values.make (n), bLeft = values.make (n),
                       bRight = values.make (n);

            // Two strips' equalisers: the designs the strips use, with state left by earlier frames.
            Values calm (seed, false);
            Biquad filters[12];
            for (int f = 0; f < 12; ++f)
            {
                const double gainDb = 12.0 * calm.next(), hz = 200.0 + 3000.0 * std::abs (calm.next());
                filters[f].c = f % 3 == 0   ? eq::lowShelf (gainDb, hz, 48000.0)
                               : f % 3 == 1 ? eq::peak (gainDb, hz, 48000.0)
                                            : eq::highShelf (gainDb, hz, 48000.0);
                filters[f].z1 = 0.1f * calm.next();
                filters[f].z2 = 0.1f * calm.next();
            }
            {
                Biquad expected[12], actual[12];
                std::copy (filters, filters + 12, expected);
                std::copy (filters, filters + 12, actual);
                std::vector<float> e[4] = { aLeft, aRight, bLeft, bRight }, a[4] = { aLeft, aRight, bLeft, bRight };
                scalar.equalisePair (expected, expected + 6, e[0].data(), e[1].data(), e[2].data(), e[3].data(), n);
                table.equalisePair (actual, actual + 6, a[0].data(), a[1].data(), a[2].data(), a[3].data(), n);
                for (int c = 0; c < 4; ++c)
                    ASSERT_TRUE (sameValues (e[c], a[c])) << "equalisePair, channel " << c << ", " << name;
                for (int f = 0; f < 12; ++f)
                    ASSERT_TRUE (same (expected[f].z1, actual[f].z1) && same (expected[f].z2, actual[f].z2))
                        << "equalisePair, filter " << f << ", " << name;
            }
            {
                // Gains on their way to new targets, peaks from earlier passes.
                const dsp::GainLanes start { { 0.0f, 0.25f, 0.9f, 1.0f },
                                             { 1.0f, 0.5f, 0.0f, 1.0f },
                                             { 0.0f, 0.1f, 0.7f, 0.0f } };
                auto expectedLanes = start, lanes = start;
                std::vector<float> e[4] = { aLeft, aRight, bLeft, bRight }, a[4] = { aLeft, aRight, bLeft, bRight };
                scalar.applyGainsPair (expectedLanes, 0.0041f, e[0].data(), e[1].data(), e[2].data(), e[3].data(), n);
                table.applyGainsPair (lanes, 0.0041f, a[0].data(), a[1].data(), a[2].data(), a[3].data(), n);
                for (int c = 0; c < 4; ++c)
                {
                    ASSERT_TRUE (sameValues (e[c], a[c])) << "applyGainsPair, channel " << c << ", " << name;
                    ASSERT_TRUE (same (expectedLanes.gain[c], lanes.gain[c])) << "applyGainsPair, " << name;
                    ASSERT_TRUE (same (expectedLanes.peak[c], lanes.peak[c])) << "applyGainsPair, " << name;
                }
            }
            {
                auto e = aLeft, a = aLeft;
                const float expectedPeak = scalar.scaleWithPeak (e.data(), n, 0.7071f, 0.2f);
                ASSERT_TRUE (same (expectedPeak, table.scaleWithPeak (a.data(), n, 0.7071f, 0.2f))) << name;
                ASSERT_TRUE (sameValues (e, a)) << "scaleWithPeak, " << name;
            }
            const auto dryLeft = values.make (n), dryRight = values.make (n);
            for (const int keepBus : { 0, 1 })
                for (const int store : { 0, 1 })
                {
                    std::vector<float> e[4] = { aLeft, aRight, dryLeft, dryRight },
                                       a[4] = { aLeft, aRight, dryLeft, dryRight };
                    const float expectedPeak = scalar.mixWithPeak[keepBus][store](e[0].data(), e[1].data(), e[2].data(),
                                                                                  e[3].data(), n, 0.81f, 0.43f, 0.05f);
                    const float peak = table.mixWithPeak[keepBus][store](a[0].data(), a[1].data(), a[2].data(),
                                                                         a[3].data(), n, 0.81f, 0.43f, 0.05f);
                    const auto what = "mixWithPeak[" + std::to_string (keepBus) + "][" + std::to_string (store) + "], ";
                    ASSERT_TRUE (same (expectedPeak, peak)) << what << name;
                    for (int c = 0; c < 4; ++c)
                        ASSERT_TRUE (sameValues (e[c], a[c])) << what << "buffer " << c << ", " << name;

                    if (keepBus == 1)
                        continue;
                    std::vector<float> ed[2] = { dryLeft, dryRight }, ad[2] = { dryLeft, dryRight };
                    scalar.addIntoDry[store](aLeft.data(), aRight.data(), ed[0].data(), ed[1].data(), n);
                    table.addIntoDry[store](aLeft.data(), aRight.data(), ad[0].data(), ad[1].data(), n);
                    for (int c = 0; c < 2; ++c)
                        ASSERT_TRUE (sameValues (ed[c], ad[c])) << "addIntoDry[" << store << "], " << name;
                }
        }
}

TEST_P (KernelTable, MasterAndFileKernelsGiveTheScalarValuesPeaksAndCounts)
{
    unsigned seed = 200;
    for (const int n : lengths)
        for (const bool specials : { false, true })
        {
            const std::string name = "n " + std::to_string (n) + (specials ? ", special values" : "");
            Values values (++seed, specials);
            const auto wetLeft = values.make (n), wetRight = values.make (n), dryLeft = values.make (n),
                       dryRight = values.make (n);

            for (const int wetIsRead : { 0, 1 })
                for (const int measure : { 0, 1 })
                {
                    std::vector<float> el ((size_t) n, 9.0f), er = el, al = el, ar = el;
                    const float* wl = wetIsRead != 0 ? wetLeft.data() : nullptr;
                    const float* wr = wetIsRead != 0 ? wetRight.data() : nullptr;
                    const float expectedPeak = scalar.mixDrums[wetIsRead][measure](
                        wl, wr, dryLeft.data(), dryRight.data(), el.data(), er.data(), n, 0.35f, 0.125f);
                    const float peak = table.mixDrums[wetIsRead][measure](wl, wr, dryLeft.data(), dryRight.data(),
                                                                          al.data(), ar.data(), n, 0.35f, 0.125f);
                    const auto what =
                        "mixDrums[" + std::to_string (wetIsRead) + "][" + std::to_string (measure) + "], ";
                    ASSERT_TRUE (same (expectedPeak, peak)) << what << name;
                    ASSERT_TRUE (sameValues (el, al)) << what << name;
                    ASSERT_TRUE (sameValues (er, ar)) << what << name;
                }

            ASSERT_TRUE (same (scalar.largestMagnitude (dryLeft.data(), dryRight.data(), n),
                               table.largestMagnitude (dryLeft.data(), dryRight.data(), n)))
                << "largestMagnitude, " << name;

            for (const float gain : { 1.0f, 0.62f, 1.5f })
            {
                auto e = dryLeft, a = dryLeft;
                const float expectedPeak = scalar.scaleAndClip (e.data(), n, gain, 0.95f);
                ASSERT_TRUE (same (expectedPeak, table.scaleAndClip (a.data(), n, gain, 0.95f)))
                    << "scaleAndClip, gain " << gain << ", " << name;
                ASSERT_TRUE (sameValues (e, a)) << "scaleAndClip, gain " << gain << ", " << name;
            }

            std::vector<float> expectedOut ((size_t) (2 * n), 5.0f), out = expectedOut;
            float expectedPeak = 0.25f, peak = 0.25f;
            std::int64_t expectedCount = 3, count = 3;
            scalar.interleave (dryLeft.data(), dryRight.data(), expectedOut.data(), n, expectedPeak, expectedCount);
            table.interleave (dryLeft.data(), dryRight.data(), out.data(), n, peak, count);
            ASSERT_TRUE (sameValues (expectedOut, out)) << "interleave, " << name;
            ASSERT_TRUE (same (expectedPeak, peak)) << "interleave, " << name;
            ASSERT_EQ (expectedCount, count) << "interleave, " << name;

            expectedPeak = peak = 0.25f;
            expectedCount = count = 3;
            scalar.scanPeak (dryLeft.data(), n, expectedPeak, expectedCount);
            table.scanPeak (dryLeft.data(), n, peak, count);
            ASSERT_TRUE (same (expectedPeak, peak)) << "scanPeak, " << name;
            ASSERT_EQ (expectedCount, count) << "scanPeak, " << name;
        }
}

INSTANTIATE_TEST_SUITE_P (VectorForms, KernelTable, testing::ValuesIn (vectorTables()),
                          [] (const testing::TestParamInfo<const dsp::Kernels*>& info)
                          { return std::string (info.param->name); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (KernelTable);
} // namespace
