/*
 * Checks how a pedal position and a note number become a blend of two hi-hat sounds, and how
 * voices already ringing are cut short when the pedal closes. planHit is tested on its returned
 * plan alone: openness, choke and two slots with weights that add up to 1. The choke functions
 * work in place on small arrays of hand-made voices, whose fadeFactor and openness are read back.
 * Decay times are measured by counting the frames a voice needs to fall below 0.001, so a time in
 * seconds times the rate gives the expected count.
 */
#include "engine/HiHat.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
constexpr double hatRate = 48000.0;

// The default fadeFactor of 1 keeps the level constant, so a voice that a choke left alone can be
// recognised by a factor of exactly 1.
Voice ringing (int s, float openness, float fadeFactor = 1.0f)
{
    Voice v;
    v.slot = s;
    v.gain = 1.0f;
    v.openness = openness;
    v.fadeFactor = fadeFactor;
    return v;
}

/** Frames until a voice's fade level passes below 0.001, as the renderer steps it. */
int framesToSilence (Voice v)
{
    int n = 0;
    // The frame cap ends the loop for a voice whose factor is 1 and whose level would therefore
    // not fall. The voice is a copy, so measuring leaves the caller's level untouched.
    while (v.fadeLevel >= 0.001f && n < 10'000'000)
    {
        v.fadeLevel *= v.fadeFactor;
        ++n;
    }
    return n;
}
} // namespace

TEST (HiHat, OpennessFromThePedal)
{
    struct Case
    {
        int pedal, note;
        float openness;
    };
    // Openness falls in a straight line from 1 at pedal 8 to 0 at pedal 119 and is clamped
    // outside: pedal 30 gives 1 - 22/111, about 0.80. With pedal -1 the note decides: 46 is open,
    // 42 and 44 are closed.
    const Case cases[] = {
        {0, 42, 1.0f},
        {8, 42, 1.0f},
        {119, 46, 0.0f},
        {127, 46, 0.0f},
        {200, 46, 0.0f},
        {-1, 46, 1.0f},
        {-1, 42, 0.0f},
        {-1, 44, 0.0f},
        {64, 46, 1.0f - 56.0f / 111.0f},
        {30, 42, 1.0f - 22.0f / 111.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (hihat::opennessForHit (c.pedal, c.note), c.openness) << "pedal " << c.pedal;
}

TEST (HiHat, PedalHalfWayWithAHalfOpenSample)
{
    const auto plan = hihat::planHit (64, 42, true);
    const float o = 1.0f - 56.0f / 111.0f;
    EXPECT_NEAR (plan.openness, 0.4955f, 1e-4);
    EXPECT_TRUE (plan.choke);
    EXPECT_FLOAT_EQ (plan.chokeOpenness, o);
    EXPECT_EQ (plan.openPercent, 50);

    EXPECT_EQ (plan.firstSlot, 2);
    EXPECT_EQ (plan.secondSlot, slot::halfOpenHiHat);
    // Below half openness the blend runs from the closed to the half-open sound, so o is doubled
    // to span 0 to 1 before the smooth curve. Here x is 110/111, which leaves the closed sound a
    // weight of about 0.00024.
    const float x = 2.0f * o; // about 0.991
    const float w = (3.0f - 2.0f * x) * x * x;
    EXPECT_FLOAT_EQ (plan.secondWeight, w);
    EXPECT_GT (plan.secondWeight, 0.999f); // the half sound gets nearly all the weight
    EXPECT_FLOAT_EQ (plan.firstWeight, 1.0f - w);
    EXPECT_GT (plan.firstWeight, 0.00001f); // ... but the closed one still starts
}

TEST (HiHat, PedalHalfWayWithoutAHalfOpenSample)
{
    const auto plan = hihat::planHit (64, 42, false);
    EXPECT_EQ (plan.firstSlot, 2);
    EXPECT_EQ (plan.secondSlot, slot::openHiHat);
    EXPECT_NEAR (plan.firstWeight, 0.5f, 0.01f);
    EXPECT_NEAR (plan.secondWeight, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ (plan.firstWeight + plan.secondWeight, 1.0f);

    // The open voice decays to -60 dB in 0.95 o^2 + 0.12, about 0.353 s.
    Voice v = ringing (slot::openHiHat, plan.openness, hihat::openDecayFactor (plan.openness, hatRate));
    const double t = 0.95 * plan.openness * plan.openness + 0.12;
    EXPECT_NEAR (t, 0.353, 0.001);
    // About 16955 frames; the tolerance of 2 covers the whole-frame count and the rounding of
    // repeated float multiplication.
    EXPECT_NEAR (framesToSilence (v), t * hatRate, 2.0);
}

TEST (HiHat, BlendAcrossTheWholePedalTravel)
{
    struct Case
    {
        int pedal;
        bool half;
        int first, second;
    };
    // With a half-open sample the slot pair changes at openness 0.5: pedal 100 is about 0.17 open
    // and blends closed with half-open, pedal 40 is about 0.71 and blends half-open with open.
    // Without it, one pair serves the whole travel.
    const Case cases[] = {
        {127, true, 2, slot::halfOpenHiHat},
        {100, true, 2, slot::halfOpenHiHat},
        {40, true, slot::halfOpenHiHat, slot::openHiHat},
        {0, true, slot::halfOpenHiHat, slot::openHiHat},
        {127, false, 2, slot::openHiHat},
        {0, false, 2, slot::openHiHat},
    };
    for (const auto& c : cases)
    {
        const auto plan = hihat::planHit (c.pedal, 42, c.half);
        EXPECT_EQ (plan.firstSlot, c.first) << c.pedal;
        EXPECT_EQ (plan.secondSlot, c.second) << c.pedal;
        EXPECT_GE (plan.firstWeight, 0.0f);
        EXPECT_GE (plan.secondWeight, 0.0f);
        EXPECT_FLOAT_EQ (plan.firstWeight + plan.secondWeight, 1.0f);
    }

    // Fully closed and fully open hits use a single sound and choke only when closed.
    const auto closed = hihat::planHit (-1, 42, true);
    EXPECT_EQ (closed.firstWeight, 1.0f);
    EXPECT_EQ (closed.secondWeight, 0.0f);
    EXPECT_TRUE (closed.choke);
    EXPECT_EQ (closed.chokeOpenness, 0.0f);
    EXPECT_EQ (closed.openPercent, 0);

    const auto open = hihat::planHit (-1, 46, false);
    EXPECT_EQ (open.secondSlot, slot::openHiHat);
    EXPECT_EQ (open.secondWeight, 1.0f);
    EXPECT_EQ (open.firstWeight, 0.0f);
    EXPECT_FALSE (open.choke);
    EXPECT_EQ (open.openPercent, 100);

    EXPECT_FALSE (hihat::planHit (5, 42, false).choke); // 0.98 and more: nothing choked
    // Pedal 11 gives 1 - 3/111, about 0.973, just under the 0.98 limit, while pedal 5 is clamped
    // to 1.
    EXPECT_TRUE (hihat::planHit (11, 42, false).choke);
}

TEST (HiHat, ClosingChokesRingingOpenHiHatsIn18Milliseconds)
{
    std::array<Voice, 6> voices{ringing (slot::openHiHat, 1.0f),
                                ringing (slot::halfOpenHiHat, 0.5f),
                                ringing (2, 0.0f),
                                ringing (9, 0.0f),
                                ringing (0, 0.0f),
                                Voice{}};
    hihat::chokeOpenHiHat (voices.data (), (int)voices.size (), 0.0f, hatRate);

    EXPECT_NEAR (framesToSilence (voices[0]), 0.018 * hatRate, 1.0);
    EXPECT_NEAR (framesToSilence (voices[1]), 0.018 * hatRate, 1.0);
    // The voice takes over the pedal's openness, so the next movement is compared with this
    // position and not with the one it was struck at.
    EXPECT_EQ (voices[0].openness, 0.0f);
    for (size_t i = 2; i < voices.size (); ++i) // closed hi-hat, pedal, crash, free voice
        EXPECT_EQ (voices[i].fadeFactor, 1.0f) << i;
    EXPECT_TRUE (voices[5].isFree ());
}

TEST (HiHat, OpeningNeverLengthensARingingVoice)
{
    const float slowOpen = hihat::openDecayFactor (0.6f, hatRate);

    struct Case
    {
        float voiceOpenness, pedalOpenness;
        bool shortened;
    };
    // The comparison is between the voice's openness and the pedal's: 0.6 to 0.57 closes by 0.03
    // and is ignored, 0.6 to 0.55 closes by 0.05 and shortens the fade.
    const Case cases[] = {
        {0.6f, 0.9f, false},  // opening further
        {0.6f, 0.6f, false},  // no movement
        {0.6f, 0.57f, false}, // a closing movement below 0.035
        {0.6f, 0.55f, true},  // closing by more than 0.035
        {0.6f, 0.0005f, true},
    };
    for (const auto& c : cases)
    {
        std::array<Voice, 1> v{ringing (slot::openHiHat, c.voiceOpenness, slowOpen)};
        hihat::chokeOpenHiHat (v.data (), 1, c.pedalOpenness, hatRate);
        if (c.shortened)
        {
            EXPECT_LT (v[0].fadeFactor, slowOpen) << c.pedalOpenness;
            EXPECT_EQ (v[0].openness, c.pedalOpenness);
        }
        else
        {
            EXPECT_EQ (v[0].fadeFactor, slowOpen) << c.pedalOpenness;
            EXPECT_EQ (v[0].openness, c.voiceOpenness);
        }
    }

    // A fade already faster than the new choke is kept, and re-opening the pedal after a
    // choke does not bring the ring back.
    std::array<Voice, 1> v{ringing (slot::openHiHat, 1.0f)};
    hihat::chokeOpenHiHat (v.data (), 1, 0.0f, hatRate);
    const float fast = v[0].fadeFactor;
    // The first choke left the voice at openness 0, so 0.7 counts as an opening movement.
    hihat::chokeOpenHiHat (v.data (), 1, 0.7f, hatRate);
    hihat::pedalMoved (v.data (), 1, 0, hatRate);
    EXPECT_EQ (v[0].fadeFactor, fast);
}

TEST (HiHat, FadeFactorGuardsAgainstBadRates)
{
    // A zero rate or duration yields factor 0, which silences a voice at its next step instead of
    // dividing by zero.
    EXPECT_EQ (hihat::fadeFactorFor (0.018, 0.0), 0.0f);
    EXPECT_EQ (hihat::fadeFactorFor (0.0, 48000.0), 0.0f);
    // Half a second at 1000 Hz is 500 steps, so the factor raised to the 500th power must land on
    // 0.001.
    EXPECT_NEAR (std::pow ((double)hihat::fadeFactorFor (0.5, 1000.0), 500.0), 0.001, 1e-5);
}
