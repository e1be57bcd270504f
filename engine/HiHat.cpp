/*
 * Turns a pedal position or note into an openness from 0 (closed) to 1 (open), and from that
 * derives fade speeds, chokes and a two-sample blend. planHit changes no voice; it only returns
 * what a hit needs. chokeOpenHiHat does write to the voices, whose stored openness decides whether
 * the next pedal movement counts.
 */
#include "engine/HiHat.h"

#include <algorithm>
#include <cmath>

namespace hihat
{
float opennessFromPedal (int pedalValue) noexcept
{
    // Pedal 64 gives 1 - 56/111, about 0.50.
    return 1.0f - std::clamp ((float)(pedalValue - 8) / 111.0f, 0.0f, 1.0f);
}

float opennessForHit (int pedalValue, int note) noexcept
{
    if (pedalValue >= 0)
        return opennessFromPedal (pedalValue);
    return note == openNote ? 1.0f : 0.0f;
}

float fadeFactorFor (double seconds, double sampleRate) noexcept
{
    // The negated tests also catch NaN, which fails every comparison.
    if (!(seconds > 0.0) || !(sampleRate > 0.0))
        return 0.0f;
    return (float)std::exp (std::log (0.001) / (seconds * sampleRate));
}

float openDecayFactor (float openness, double sampleRate) noexcept
{
    const double o = openness;
    return fadeFactorFor (0.95 * o * o + 0.12, sampleRate);
}

void chokeOpenHiHat (Voice* voices, int numVoices, float openness, double sampleRate) noexcept
{
    const double o = openness;
    const float f = fadeFactorFor (0.3 * o * o + 0.018, sampleRate);

    for (int i = 0; i < numVoices; ++i)
    {
        auto& v = voices[i];
        if (v.slot != slot::openHiHat && v.slot != slot::halfOpenHiHat)
            continue;

        // Small pedal movements leave the ring alone; a fade never gets slower.
        if (openness <= 0.001f || v.openness > openness + 0.035f)
        {
            // The smaller factor fades faster. Openness is stored only here, so slow closing adds
            // up: from 0.50, 0.48 is ignored but 0.46 chokes.
            v.fadeFactor = std::min (v.fadeFactor, f);
            v.openness = openness;
        }
    }
}

HitPlan planHit (int pedalValue, int note, bool halfOpenAvailable) noexcept
{
    HitPlan plan;
    const float o = opennessForHit (pedalValue, note);
    plan.openness = o;

    if (o <= 0.001f)
    {
        plan.choke = true;
        plan.chokeOpenness = 0.0f;
    }
    else if (o < fullyOpen)
    {
        plan.choke = true;
        plan.chokeOpenness = o;
    }

    plan.openPercent = (int)std::lround (o * 100.0f);

    const float d = std::clamp (o, 0.0f, 1.0f);
    float x = d;

    if (halfOpenAvailable)
    {
        // Both halves meet at d = 0.5 with the half-open sample at full weight, so the blend has
        // no jump.
        if (d <= 0.5f)
        {
            plan.firstSlot = 2;
            plan.secondSlot = slot::halfOpenHiHat;
            x = 2.0f * d;
        }
        else
        {
            plan.firstSlot = slot::halfOpenHiHat;
            plan.secondSlot = slot::openHiHat;
            x = 2.0f * (d - 0.5f);
        }
    }
    else
    {
        plan.firstSlot = 2;
        plan.secondSlot = slot::openHiHat;
    }

    // Smoothstep, flat at both ends: x = 0.25 gives w of about 0.16.
    const float w = (3.0f - 2.0f * x) * x * x;
    plan.firstWeight = 1.0f - w;
    plan.secondWeight = w;
    return plan;
}
} // namespace hihat
