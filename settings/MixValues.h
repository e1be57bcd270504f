#pragma once

#include "engine/ChannelParams.h"

#include <array>
#include <atomic>
#include <cstddef>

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
    void copyFrom (const MixValues& from) const noexcept
    {
        for (std::size_t p = 0; p < channels.size(); ++p)
        {
            const auto& f = from.channels[p];
            auto& t = channels[p];
            t.gain = f.gain.load();
            t.pan = f.pan.load();
            t.mute = f.mute.load();
            t.solo = f.solo.load();
            t.low = f.low.load();
            t.mid = f.mid.load();
            t.high = f.high.load();
            t.lowHz = f.lowHz.load();
            t.midHz = f.midHz.load();
            t.highHz = f.highHz.load();
            t.pitch = f.pitch.load();
            t.threshold = f.threshold.load();
            t.ratio = f.ratio.load();
            t.reverb = f.reverb.load();
            t.bypass = f.bypass.load();
            t.compress = f.compress.load();
        }
        for (std::size_t c = 0; c < cymbals.size(); ++c)
        {
            const auto& f = from.cymbals[c];
            auto& t = cymbals[c];
            t.cyCurve = f.cyCurve.load();
            t.cyAttack = f.cyAttack.load();
            t.cySustain = f.cySustain.load();
            t.cyHard = f.cyHard.load();
            t.cyNormalize = f.cyNormalize.load();
            t.cyOverlap = f.cyOverlap.load();
        }
        limiter = from.limiter.load();
    }

    /** The mix of anything with members channels, cymbals and limiter (test fixtures; the
        engine hands out its own through EngineControl::mix). */
    template <typename Engine> static MixValues of (Engine& engine) noexcept
    {
        return { engine.channels, engine.cymbals, engine.limiter };
    }
};
