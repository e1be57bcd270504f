#include "engine/SyntheticSounds.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace synthetic
{
namespace
{
struct Recipe
{
    double duration;  // seconds
    bool tone;        // damped sine plus noise, else filtered noise burst
    double decay;     // noise kind: exp (-decay t)
    double frequency; // tone kind, Hz; the kick sweeps instead
    double noiseWeight;
};

// Indexed by slot: crash1, crash2, hihat, ride, tom1, tom2, snare, tom3, kick, pedal,
// open hi-hat, half-open hi-hat.
constexpr Recipe recipes[slot::count] = {
    { 1.2, false, 5.0, 0.0, 0.0 },   { 1.2, false, 5.0, 0.0, 0.0 },    { 0.18, false, 30.0, 0.0, 0.0 },
    { 1.2, false, 5.0, 0.0, 0.0 },   { 0.45, true, 0.0, 155.0, 0.13 }, { 0.45, true, 0.0, 120.0, 0.13 },
    { 0.45, true, 0.0, 180.0, 0.5 }, { 0.45, true, 0.0, 85.0, 0.13 },  { 0.45, true, 0.0, 0.0, 0.13 },
    { 0.18, false, 30.0, 0.0, 0.0 }, { 1.35, false, 4.8, 0.0, 0.0 },   { 0.55, false, 12.0, 0.0, 0.0 },
};

constexpr int kickSlot = 8;

void generate (int soundSlot, double sampleRate, juce::Random& random, std::vector<float>& out)
{
    const auto& recipe = recipes[soundSlot];
    const double d = recipe.duration;
    const auto numFrames = (size_t) std::max (0.0, std::floor (d * sampleRate));
    out.assign (numFrames, 0.0f);

    const double twoPi = juce::MathConstants<double>::twoPi;
    double phase = 0.0;
    double previousNoise = 0.0;

    for (size_t j = 0; j < numFrames; ++j)
    {
        const double t = (double) j / sampleRate;
        const double n = 2.0 * random.nextFloat() - 1.0;
        const double dn = n - previousNoise;
        previousNoise = n;

        const double f = soundSlot == kickSlot ? 100.0 * std::exp (-55.0 * t) + 55.0 : recipe.frequency;
        phase += twoPi * f / sampleRate;

        double s;
        if (recipe.tone)
            s = 0.65 * std::exp (-14.0 * t) * std::sin (phase) + std::exp (-35.0 * t) * recipe.noiseWeight * n;
        else
            s = std::exp (-recipe.decay * t) * (0.1 * std::sin (twoPi * 3173.0 * t) + 0.24 * dn);

        // An 8-frame ramp in and a 10 ms fade out keep the edges click-free.
        const double envelope = std::min ((double) j * 0.125, 1.0) * std::min ((d - t) * 100.0, 1.0);
        out[j] = (float) (s * envelope);
    }
}
} // namespace

double durationOf (int soundSlot) noexcept
{
    return soundSlot >= 0 && soundSlot < slot::count ? recipes[soundSlot].duration : 0.0;
}

void generateAll (double sampleRate, std::array<std::vector<float>, slot::count>& sounds)
{
    std::array<bool, slot::count> all;
    all.fill (true);
    generateWanted (sampleRate, sounds, all);
}

void generateWanted (double sampleRate, std::array<std::vector<float>, slot::count>& sounds,
                     const std::array<bool, slot::count>& wanted)
{
    juce::Random random (12345);
    for (int s = 0; s < slot::count; ++s)
    {
        if (wanted[(size_t) s])
        {
            generate (s, sampleRate, random, sounds[(size_t) s]);
            continue;
        }
        // The random values this slot's sound would take, one a frame, so that the slots
        // after it get theirs.
        const auto numFrames = (size_t) std::max (0.0, std::floor (recipes[s].duration * sampleRate));
        for (size_t j = 0; j < numFrames; ++j)
            random.nextFloat();
        std::vector<float>().swap (sounds[(size_t) s]);
    }
}
} // namespace synthetic
