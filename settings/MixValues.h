#pragma once

#include "engine/ChannelParams.h"

#include <array>
#include <atomic>

/** The engine values that make up one kit's mix: the ten channel strips, the two crash
    cymbal responses and the master limiter switch. Holds references to the atomics
    themselves, so the settings and preset code can run against an engine or, in tests,
    against plain arrays. */
struct MixValues
{
    std::array<ChannelParams, piece::count>& channels;
    std::array<CymbalResponse, 2>& cymbals; // crash1, crash2
    std::atomic<bool>& limiter;

    /** The mix of anything with the engine's three public members (normally AudioEngine). */
    template <typename Engine> static MixValues of (Engine& engine) noexcept
    {
        return { engine.channels, engine.cymbals, engine.limiter };
    }
};
