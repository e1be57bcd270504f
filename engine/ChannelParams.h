#pragma once

#include "core/PieceModel.h"
#include "core/StripParameters.h"

#include <atomic>

/** Per-piece mixer values as the audio thread reads them. Every field is its own atomic:
    the message thread stores (through EngineControl::setStrip), the audio thread loads
    once per block. Names are the ids of core/StripParameters.h, where the defaults and
    ranges are; ranges are enforced by the writers, not here. */
struct ChannelParams
{
    std::atomic<float> gain { strip::parameter (strip::gain).defaultValue }; // linear
    std::atomic<float> pan { strip::parameter (strip::pan).defaultValue };   // -1 left .. +1 right
    std::atomic<bool> mute { strip::parameter (strip::mute).defaultValue != 0.0f };
    std::atomic<bool> solo { strip::parameter (strip::solo).defaultValue != 0.0f };
    std::atomic<float> low { strip::parameter (strip::low).defaultValue };   // dB, low shelf
    std::atomic<float> mid { strip::parameter (strip::mid).defaultValue };   // dB, peaking band
    std::atomic<float> high { strip::parameter (strip::high).defaultValue }; // dB, high shelf
    std::atomic<float> lowHz { strip::parameter (strip::lowHz).defaultValue };
    std::atomic<float> midHz { strip::parameter (strip::midHz).defaultValue };
    std::atomic<float> highHz { strip::parameter (strip::highHz).defaultValue };
    std::atomic<float> pitch { strip::parameter (strip::pitch).defaultValue };         // semitones
    std::atomic<float> threshold { strip::parameter (strip::threshold).defaultValue }; // dB
    std::atomic<float> ratio { strip::parameter (strip::ratio).defaultValue };         // n:1
    std::atomic<float> reverb { strip::parameter (strip::reverb).defaultValue };       // send
    std::atomic<bool> bypass { strip::parameter (strip::bypass).defaultValue != 0.0f }; // bypass EQ, compressor, pitch, reverb send
    std::atomic<bool> compress { strip::parameter (strip::compress).defaultValue != 0.0f }; // compressor on

    /** Decaying peak of the strip output; written by the audio thread. */
    std::atomic<float> meter { 0.0f };

    /** The one place an id meets its atomic (a missing case fails the build: -Wswitch). */
    void store (strip::Id id, float v) noexcept
    {
        switch (id)
        {
            case strip::gain: gain = v; return;
            case strip::pan: pan = v; return;
            case strip::mute: mute = v != 0.0f; return;
            case strip::solo: solo = v != 0.0f; return;
            case strip::low: low = v; return;
            case strip::mid: mid = v; return;
            case strip::high: high = v; return;
            case strip::lowHz: lowHz = v; return;
            case strip::midHz: midHz = v; return;
            case strip::highHz: highHz = v; return;
            case strip::pitch: pitch = v; return;
            case strip::threshold: threshold = v; return;
            case strip::ratio: ratio = v; return;
            case strip::reverb: reverb = v; return;
            case strip::bypass: bypass = v != 0.0f; return;
            case strip::compress: compress = v != 0.0f; return;
            case strip::count: return;
        }
    }

    float load (strip::Id id) const noexcept
    {
        switch (id)
        {
            case strip::gain: return gain;
            case strip::pan: return pan;
            case strip::mute: return mute ? 1.0f : 0.0f;
            case strip::solo: return solo ? 1.0f : 0.0f;
            case strip::low: return low;
            case strip::mid: return mid;
            case strip::high: return high;
            case strip::lowHz: return lowHz;
            case strip::midHz: return midHz;
            case strip::highHz: return highHz;
            case strip::pitch: return pitch;
            case strip::threshold: return threshold;
            case strip::ratio: return ratio;
            case strip::reverb: return reverb;
            case strip::bypass: return bypass ? 1.0f : 0.0f;
            case strip::compress: return compress ? 1.0f : 0.0f;
            case strip::count: break;
        }
        return 0.0f;
    }

    /** Every value, one atomic at a time, in table order. */
    void store (const strip::Values& values) noexcept
    {
        for (const auto& p : strip::parameters)
            store (p.id, values[p.id]);
    }

    strip::Values load() const noexcept
    {
        strip::Values v;
        for (const auto& p : strip::parameters)
            v[p.id] = load (p.id);
        return v;
    }

    /** Stores every mixer field's default (not the meter). */
    void resetToDefaults() noexcept { store (strip::Values {}); }
};

/** One crash cymbal's response as plain values. */
struct CymbalSettings
{
    static constexpr float defaultCurve = 0.65f, defaultAttack = 1.1f, defaultSustain = 1.0f;
    static constexpr int defaultHard = 75;

    float cyCurve = defaultCurve;
    float cyAttack = defaultAttack;
    float cySustain = defaultSustain;
    int cyHard = defaultHard;
    bool cyNormalize = true, cyOverlap = true;

    bool operator== (const CymbalSettings& o) const noexcept
    {
        return cyCurve == o.cyCurve && cyAttack == o.cyAttack && cySustain == o.cySustain && cyHard == o.cyHard &&
               cyNormalize == o.cyNormalize && cyOverlap == o.cyOverlap;
    }
};

/** Velocity response of one crash cymbal (crash1 and crash2 each have one). */
struct CymbalResponse
{
    static constexpr float defaultCurve = CymbalSettings::defaultCurve, defaultAttack = CymbalSettings::defaultAttack,
                           defaultSustain = CymbalSettings::defaultSustain;
    static constexpr int defaultHard = CymbalSettings::defaultHard;

    std::atomic<float> cyCurve { defaultCurve };     // 0.35..1.6, lower = louder
    std::atomic<float> cyAttack { defaultAttack };   // 0.5..1.5, gain at the start of a hit
    std::atomic<float> cySustain { defaultSustain }; // 0.3..1.2, gain from 80 ms on
    std::atomic<int> cyHard { defaultHard };         // 44..127, hard-layer threshold
    std::atomic<bool> cyNormalize { true };          // apply balancing gains
    std::atomic<bool> cyOverlap { true };            // earlier hits ring on

    // Written by the audio thread at each hit, read by the cymbal panel.
    std::atomic<int> lastVelocity { 0 };
    std::atomic<int> hitCount { 0 };

    void store (const CymbalSettings& s) noexcept
    {
        cyCurve = s.cyCurve;
        cyAttack = s.cyAttack;
        cySustain = s.cySustain;
        cyHard = s.cyHard;
        cyNormalize = s.cyNormalize;
        cyOverlap = s.cyOverlap;
    }

    CymbalSettings load() const noexcept
    {
        return { cyCurve.load(), cyAttack.load(), cySustain.load(), cyHard.load(), cyNormalize.load(), cyOverlap.load() };
    }

    void resetToDefaults() noexcept { store (CymbalSettings {}); }
};
