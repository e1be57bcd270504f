#pragma once

#include "engine/ChannelParams.h"
#include "engine/VelocityResponse.h"
#include "engine/Voice.h"

#include <algorithm>
#include <array>

/** How a sound slot answers velocity: the curve, the hard-layer threshold, the
    attack/sustain envelope and whether the balancing gain applies. The two crashes take
    theirs from their CymbalResponse; every other slot uses the fixed values. */
struct SlotResponse
{
    // Every slot but the crashes answers with the engine's fixed curve and threshold.
    static constexpr double defaultExponent = velocity::defaultCurveExponent;
    static constexpr int defaultHardThreshold = velocity::defaultHardThreshold;

    double curveExponent = defaultExponent;
    int hardThreshold = defaultHardThreshold;
    float attackGain = 1.0f, sustainGain = 1.0f;
    bool balancing = true;
    bool cutEarlier = false; // free the slot's playing voices before the new one
};

namespace cymbal
{
/** Elapsed source time over which a crash moves from its attack to its sustain gain. */
inline constexpr double envelopeSeconds = 0.08;

/** The response of a crash at a hit: reads the fields once, records the velocity as the
    last velocity and counts the hit. Audio thread. */
SlotResponse takeHit (CymbalResponse& response, int velocity) noexcept;

/** The response of any slot at a hit; for slots 0 and 1 this is takeHit of that crash. */
SlotResponse responseForHit (int soundSlot, int velocity, std::array<CymbalResponse, 2>& cymbals) noexcept;

/** Frees, without fade, every voice playing soundSlot (a crash hit with overlap off). */
void cutSlot (Voice* voices, int numVoices, int soundSlot) noexcept;

/** Envelope gain after elapsedSeconds of source time: attack, moving linearly to
    sustain over the first 80 ms, then sustain. */
inline float envelopeGain (float attackGain, float sustainGain, double elapsedSeconds) noexcept
{
    const float x = (float)std::clamp (elapsedSeconds / envelopeSeconds, 0.0, 1.0);
    return attackGain + (sustainGain - attackGain) * x;
}

/** "Power Crash": a louder, earlier-hard response. */
CymbalSettings powerCrash() noexcept;

/** "Power Crash" on both crashes. Message thread. */
void applyPowerCrash (std::array<CymbalResponse, 2>& cymbals) noexcept;

/** "Restaurar": the selected crash back to its defaults. Message thread. */
void restoreDefaults (CymbalResponse& response) noexcept;
} // namespace cymbal
