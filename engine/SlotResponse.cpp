#include "engine/SlotResponse.h"

#include <cmath>

namespace cymbal
{
SlotResponse takeHit (CymbalResponse& response, int velocity) noexcept
{
    response.lastVelocity.store (velocity);
    response.hitCount.fetch_add (1);

    float c = response.cyCurve.load ();
    if (!std::isfinite (c))
        c = CymbalResponse::defaultCurve;

    SlotResponse r;
    r.curveExponent = (double)std::clamp (c, 0.35f, 1.6f) + 0.6;
    r.hardThreshold = response.cyHard.load ();
    r.attackGain = response.cyAttack.load ();
    r.sustainGain = response.cySustain.load ();
    r.balancing = response.cyNormalize.load ();
    r.cutEarlier = !response.cyOverlap.load ();
    return r;
}

SlotResponse responseForHit (int soundSlot, int velocity, std::array<CymbalResponse, 2>& cymbals) noexcept
{
    if (soundSlot == piece::crash1 || soundSlot == piece::crash2)
        return takeHit (cymbals[(size_t)soundSlot], velocity);
    return {};
}

void cutSlot (Voice* voices, int numVoices, int soundSlot) noexcept
{
    for (int i = 0; i < numVoices; ++i)
        if (voices[i].slot == soundSlot)
            voices[i].free ();
}

CymbalSettings powerCrash() noexcept
{
    return { 0.5f, 1.2f, 1.0f, 65, true, true };
}

void applyPowerCrash (std::array<CymbalResponse, 2>& cymbals) noexcept
{
    for (auto& c : cymbals)
        c.store (powerCrash());
}

void restoreDefaults (CymbalResponse& response) noexcept
{
    response.resetToDefaults ();
}
} // namespace cymbal
