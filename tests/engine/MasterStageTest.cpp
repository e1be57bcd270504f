#include "engine/ChannelStrip.h"
#include "engine/MasterStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double stageRate = 48000.0;
} // namespace

TEST (MasterStage, SustainedFullScaleMixNeverExceedsTheCeiling)
{
    const auto t = makeTimeConstants (stageRate);
    MasterStage master;
    master.reset ();

    float largest = 0.0f;
    for (int i = 0; i < (int)stageRate; ++i)
    {
        float l = (float)(1.8 * std::sin (2.0 * juce::MathConstants<double>::pi * 97.0 * i / stageRate));
        float r = (float)(1.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 131.0 * i / stageRate + 1.0));
        master.process (l, r, true, t.release);
        largest = std::max ({largest, std::abs (l), std::abs (r)});
    }
    EXPECT_LE (largest, 0.95f);
    EXPECT_GT (largest, 0.9f);
    EXPECT_LT (master.getGain (), 0.95f / 1.5f);
}

TEST (MasterStage, AttackIsInstantAndReleaseTakes80Milliseconds)
{
    const auto t = makeTimeConstants (stageRate);
    MasterStage master;
    master.reset ();

    float l = 2.0f, r = -1.0f;
    EXPECT_FLOAT_EQ (master.process (l, r, true, t.release), 2.0f);
    EXPECT_FLOAT_EQ (l, 0.95f); // the very first loud frame is already at the ceiling
    EXPECT_FLOAT_EQ (r, -0.475f);
    const float g0 = master.getGain ();
    EXPECT_FLOAT_EQ (g0, 0.475f);

    for (int i = 0; i < 3840; ++i) // 80 ms of a quiet mix
    {
        float a = 0.1f, b = 0.1f;
        master.process (a, b, true, t.release);
    }
    EXPECT_NEAR (1.0f - master.getGain (), (1.0f - g0) * std::exp (-1.0), 1e-3);
}

TEST (MasterStage, ClipHoldsWithTheLimiterOff)
{
    const auto t = makeTimeConstants (stageRate);
    MasterStage master;
    master.reset ();

    struct Case
    {
        float in, out;
    };
    for (auto c : {Case{3.0f, 0.95f}, Case{-1.2f, -0.95f}, Case{0.5f, 0.5f}, Case{0.95f, 0.95f}})
    {
        float l = c.in, r = -c.in;
        master.process (l, r, false, t.release);
        EXPECT_EQ (l, c.out);
        EXPECT_EQ (r, -c.out);
        EXPECT_EQ (master.getGain (), 1.0f);
    }
}

TEST (Reverb, OutputCarriesNoDrySignal)
{
    // FreeVerb's shortest comb is over 1100 frames at 44.1 kHz: before that, a reverb
    // without a dry path gives exact silence for any input.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        juce::Reverb reverb;
        drumreverb::prepare (reverb, rate);
        const auto p = reverb.getParameters ();
        EXPECT_EQ (p.roomSize, 0.45f);
        EXPECT_EQ (p.damping, 0.5f);
        EXPECT_EQ (p.wetLevel, 1.0f);
        EXPECT_EQ (p.dryLevel, 0.0f);
        EXPECT_EQ (p.width, 1.0f);
        EXPECT_EQ (p.freezeMode, 0.0f);

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < 1000; ++i)
        {
            float l = noise (rng), r = noise (rng);
            drumreverb::processFrame (reverb, l, r);
            ASSERT_EQ (l, 0.0f) << "frame " << i << " at " << rate;
            ASSERT_EQ (r, 0.0f);
        }

        // ... and then a tail that is there, and decays after the input stops.
        float energy = 0.0f;
        for (int i = 0; i < 4000; ++i)
        {
            float l = noise (rng), r = noise (rng);
            drumreverb::processFrame (reverb, l, r);
            energy += l * l + r * r;
        }
        EXPECT_GT (energy, 1.0f);
        float late = 0.0f;
        for (int i = 0; i < (int)(8 * rate); ++i)
        {
            float l = 0, r = 0;
            drumreverb::processFrame (reverb, l, r);
            if (i > (int)(7 * rate))
                late = std::max ({late, std::abs (l), std::abs (r)});
        }
        EXPECT_LT (late, 1e-3f);

        // A second device start (same rate) starts from silence again.
        drumreverb::prepare (reverb, rate);
        float l = 0.5f, r = 0.5f;
        drumreverb::processFrame (reverb, l, r);
        EXPECT_EQ (l, 0.0f);
    }
}
