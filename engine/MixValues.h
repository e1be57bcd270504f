#pragma once

#include "core/StripParameters.h"
#include "engine/ChannelParams.h"

#include <array>
#include <atomic>
#include <cstddef>

/** One kit's mix as plain values: what the mix model owns and what the mixer file and
    presets read and write. Default-constructed it is the default mix. */
struct MixState
{
    std::array<strip::Values, piece::count> strips;
    std::array<CymbalSettings, 2> cymbals; // crash1, crash2
    bool limiter = true;

    bool operator== (const MixState& o) const noexcept
    {
        return strips == o.strips && cymbals == o.cymbals && limiter == o.limiter;
    }
};

/** The engine values that make up one kit's mix: the ten channel strips, the two crash
    cymbal responses and the master limiter switch. Holds references to the atomics
    themselves, so the settings and preset code can run against an engine or, in tests,
    against plain arrays. */
struct MixValues
{
    std::array<ChannelParams, piece::count>& channels;
    std::array<CymbalResponse, 2>& cymbals; // crash1, crash2
    std::atomic<bool>& limiter;

    /** Takes every mix value of another (the meters and hit counters are no part of a mix).
        Each value is loaded and stored on its own, so from may belong to a running engine. */
    void copyFrom (const MixValues& from) const noexcept { store (from.load()); }

    /** Every mix value, each loaded on its own. */
    MixState load() const noexcept
    {
        MixState s;
        for (std::size_t p = 0; p < channels.size(); ++p)
            s.strips[p] = channels[p].load();
        for (std::size_t c = 0; c < cymbals.size(); ++c)
            s.cymbals[c] = cymbals[c].load();
        s.limiter = limiter.load();
        return s;
    }

    /** Stores every value of state, one atomic at a time: strips in piece order, then the
        cymbals, then the limiter. */
    void store (const MixState& s) const noexcept
    {
        for (std::size_t p = 0; p < channels.size(); ++p)
            channels[p].store (s.strips[p]);
        storeCymbals (s.cymbals);
        limiter = s.limiter;
    }

    void storeCymbals (const std::array<CymbalSettings, 2>& from) const noexcept
    {
        for (std::size_t c = 0; c < cymbals.size(); ++c)
            cymbals[c].store (from[c]);
    }

    /** The mix of anything with members channels, cymbals and limiter (test fixtures; the
        engine hands out its own through EngineControl::mix). */
    template <typename Engine> static MixValues of (Engine& engine) noexcept
    {
        return { engine.channels, engine.cymbals, engine.limiter };
    }
};
