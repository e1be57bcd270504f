#include "engine/SlotResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (CymbalResponse, HitReadsTheResponseAndCountsIt)
{
    std::array<CymbalResponse, 2> cymbals;
    cymbals[1].cyCurve = 1.0f;
    cymbals[1].cyHard = 127;
    cymbals[1].cyAttack = 1.5f;
    cymbals[1].cySustain = 0.3f;
    cymbals[1].cyNormalize = false;
    cymbals[1].cyOverlap = false;

    const auto r = cymbal::responseForHit (1, 90, cymbals);
    EXPECT_NEAR (r.curveExponent, 1.6, 1e-7);
    EXPECT_EQ (r.hardThreshold, 127);
    EXPECT_EQ (r.attackGain, 1.5f);
    EXPECT_EQ (r.sustainGain, 0.3f);
    EXPECT_FALSE (r.balancing);
    EXPECT_TRUE (r.cutEarlier);
    EXPECT_EQ (cymbals[1].lastVelocity.load (), 90);
    EXPECT_EQ (cymbals[1].hitCount.load (), 1);

    cymbal::responseForHit (1, 12, cymbals);
    EXPECT_EQ (cymbals[1].lastVelocity.load (), 12);
    EXPECT_EQ (cymbals[1].hitCount.load (), 2);
    EXPECT_EQ (cymbals[0].hitCount.load (), 0);

    const auto d = cymbal::responseForHit (0, 100, cymbals); // defaults of crash1
    EXPECT_NEAR (d.curveExponent, 1.25, 1e-7);
    EXPECT_EQ (d.hardThreshold, 75);
    EXPECT_EQ (d.attackGain, 1.1f);
    EXPECT_EQ (d.sustainGain, 1.0f);
    EXPECT_TRUE (d.balancing);
    EXPECT_FALSE (d.cutEarlier);
}

TEST (CymbalResponse, CurveIsClampedAndNonFiniteFallsBackToTheDefault)
{
    struct Case
    {
        float curve;
        double exponent;
    };
    const Case cases[] = {{0.1f, 0.95f},
                          {0.35f, 0.95f},
                          {3.0f, 2.2f},
                          {std::numeric_limits<float>::quiet_NaN (), 1.25f},
                          {std::numeric_limits<float>::infinity (), 1.25f}};
    for (const auto& c : cases)
    {
        CymbalResponse r;
        r.cyCurve = c.curve;
        EXPECT_NEAR (cymbal::takeHit (r, 64).curveExponent, c.exponent, 1e-7) << c.curve;
    }
}

TEST (CymbalResponse, OtherSlotsUseTheFixedResponse)
{
    std::array<CymbalResponse, 2> cymbals;
    for (int s : {2, 3, 6, 8, 9, 10, 11})
    {
        const auto r = cymbal::responseForHit (s, 127, cymbals);
        EXPECT_EQ (r.curveExponent, 1.15);
        EXPECT_EQ (r.hardThreshold, 86);
        EXPECT_EQ (r.attackGain, 1.0f);
        EXPECT_EQ (r.sustainGain, 1.0f);
        EXPECT_TRUE (r.balancing);
        EXPECT_FALSE (r.cutEarlier);
    }
    EXPECT_EQ (cymbals[0].hitCount.load () + cymbals[1].hitCount.load (), 0);
}

TEST (CymbalResponse, OverlapOffCutsOnlyThatCrash)
{
    std::array<Voice, 5> voices;
    const int slots[] = {0, 1, 0, 3, -1};
    for (size_t i = 0; i < voices.size (); ++i)
    {
        voices[i].slot = slots[i];
        voices[i].position = 1000.0;
        voices[i].gain = 0.5f;
    }
    cymbal::cutSlot (voices.data (), (int)voices.size (), 0);
    EXPECT_TRUE (voices[0].isFree ());
    EXPECT_TRUE (voices[2].isFree ());
    EXPECT_EQ (voices[0].gain, 0.0f);
    EXPECT_EQ (voices[0].position, 0.0);
    EXPECT_EQ (voices[1].slot, 1);
    EXPECT_EQ (voices[3].slot, 3);
}

TEST (CymbalResponse, AttackToSustainEnvelope)
{
    // Attack 1.5 and sustain 0.3: a hit starts five times louder than it rings after 80 ms.
    EXPECT_FLOAT_EQ (cymbal::envelopeGain (1.5f, 0.3f, 0.0), 1.5f);
    EXPECT_FLOAT_EQ (cymbal::envelopeGain (1.5f, 0.3f, 0.04), 0.9f);
    EXPECT_FLOAT_EQ (cymbal::envelopeGain (1.5f, 0.3f, 0.08), 0.3f);
    EXPECT_FLOAT_EQ (cymbal::envelopeGain (1.5f, 0.3f, 5.0), 0.3f);
    EXPECT_FLOAT_EQ (cymbal::envelopeGain (1.5f, 0.3f, 0.0) / cymbal::envelopeGain (1.5f, 0.3f, 0.08), 5.0f);
}

TEST (CymbalResponse, PowerCrashAndRestore)
{
    std::array<CymbalResponse, 2> cymbals;
    cymbals[0].cyOverlap = false;
    cymbals[1].cyNormalize = false;
    cymbals[0].hitCount = 7;
    cymbal::applyPowerCrash (cymbals);
    for (auto& c : cymbals)
    {
        EXPECT_EQ (c.cyCurve.load (), 0.5f);
        EXPECT_EQ (c.cyAttack.load (), 1.2f);
        EXPECT_EQ (c.cySustain.load (), 1.0f);
        EXPECT_EQ (c.cyHard.load (), 65);
        EXPECT_TRUE (c.cyNormalize.load ());
        EXPECT_TRUE (c.cyOverlap.load ());
    }

    cymbal::restoreDefaults (cymbals[1]);
    EXPECT_EQ (cymbals[1].cyCurve.load (), 0.65f);
    EXPECT_EQ (cymbals[1].cyAttack.load (), 1.1f);
    EXPECT_EQ (cymbals[1].cySustain.load (), 1.0f);
    EXPECT_EQ (cymbals[1].cyHard.load (), 75);
    EXPECT_EQ (cymbals[0].cyHard.load (), 65); // only the selected crash
    EXPECT_EQ (cymbals[0].hitCount.load (), 7);
}
