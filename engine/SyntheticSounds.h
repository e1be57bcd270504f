#pragma once

#include "engine/SampleBank.h"

#include <array>
#include <vector>

/** The built-in sounds that play when a kit has no sample for a slot: short decaying
    noise bursts for the cymbals and hi-hats, damped sines with a little noise for the
    drums. Generated, not stored, so they follow the device rate exactly. */
namespace synthetic
{
/** Length in seconds of a slot's sound. */
double durationOf (int soundSlot) noexcept;

/** Generates all twelve sounds at this rate, in slot order from one random sequence
    seeded 12345, so every call with the same rate gives the same data. Allocates. */
void generateAll (double sampleRate, std::array<std::vector<float>, slot::count>& sounds);

/** generateAll for the slots that are wanted only: each of them gets the same data as from
    generateAll (the random sequence runs on through the others), the others are left empty. */
void generateWanted (double sampleRate, std::array<std::vector<float>, slot::count>& sounds,
                     const std::array<bool, slot::count>& wanted);
} // namespace synthetic
