#include "engine/SampleBank.h"
#include "engine/VelocityResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (VelocityResponse, GainFollowsTheCurve)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        int velocity;
        double exponent;
        float gain;
    };
    const Case cases[] = {
        { 127, 1.15, 1.0f },      { 1, 1.15, 0.0157617f }, { 64, 1.15, 0.4612516f }, { 100, 1.15, 0.7625552f },
        { 64, 0.95, 0.5272457f }, { 64, 2.2, 0.2307685f }, { 64, 3.0, 0.1901138f }, // clamped to 2.5
        { 64, 0.5, 0.6029342f },                                                    // clamped to 0.75
        { 64, nan, 0.4612516f },                                                    // not finite: the default 1.15
        { 64, inf, 0.4612516f },  { 200, 1.15, 1.0f },                              // above 127 reads as 127
        { 0, 1.15, 0.0f },        { -5, 1.15, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (velocity::gainFor (c.velocity, c.exponent), c.gain, 2.0e-6f)
            << "velocity " << c.velocity << " exponent " << c.exponent;
}

TEST (VelocityResponse, LayerChoiceWithFallback)
{
    constexpr bool y = true, n = false;
    struct Case
    {
        int velocity, hard;
        std::array<bool, 3> has;
        int layer;
    };
    const Case cases[] = {
        // All layers present: the thresholds.
        { 1, 86, { y, y, y }, layer::soft },
        { 42, 86, { y, y, y }, layer::soft },
        { 43, 86, { y, y, y }, layer::medium },
        { 85, 86, { y, y, y }, layer::medium },
        { 86, 86, { y, y, y }, layer::hard },
        { 127, 86, { y, y, y }, layer::hard },
        { 0, 86, { y, y, y }, layer::soft },   // velocity clamped to 1
        { 300, 86, { y, y, y }, layer::hard }, // velocity clamped to 127
        { 44, 10, { y, y, y }, layer::hard },  // threshold clamped to 44
        { 43, 10, { y, y, y }, layer::medium },
        { 126, 200, { y, y, y }, layer::medium }, // threshold clamped to 127
        { 127, 127, { y, y, y }, layer::hard },
        { 126, 127, { y, y, y }, layer::medium },
        // Fallback to the nearest centre: soft 22, medium (h + 42) / 2, hard (h + 127) / 2.
        { 127, 86, { y, n, n }, layer::soft },
        { 54, 86, { y, n, y }, layer::soft }, // 32 against 52.5
        { 64, 86, { y, n, y }, layer::soft }, // 42 against 42.5
        { 65, 86, { y, n, y }, layer::hard }, // 43 against 41.5
        { 65, 89, { y, n, y }, layer::soft }, // 43 against 43: the tie keeps the lower layer
        { 1, 86, { n, y, y }, layer::medium },
        { 1, 86, { n, n, y }, layer::hard },
        { 127, 86, { y, y, n }, layer::medium },
        { 100, 86, { n, n, n }, -1 }, // no sample: synthetic
    };

    for (const auto& c : cases)
        EXPECT_EQ (velocity::chooseLayer (c.velocity, c.hard, c.has), c.layer)
            << "velocity " << c.velocity << " hard " << c.hard << " layers " << c.has[0] << c.has[1] << c.has[2];
}
