#pragma once

#include "midi/PieceModel.h"

#include <atomic>

/** Per-piece mixer values. Every field is its own atomic: the message thread
    (panels, inspector, settings, presets) stores, the audio thread loads once
    per block. Names match the attribute names of the mixer file and presets.
    Ranges are enforced by the writers, not here. */
struct ChannelParams
{
    std::atomic<float> gain { 1.0f };      // linear, 0..1.5
    std::atomic<float> pan { 0.0f };       // -1 left .. +1 right
    std::atomic<bool> mute { false };
    std::atomic<bool> solo { false };
    std::atomic<float> low { 0.0f };       // dB, -12..12, low shelf
    std::atomic<float> mid { 0.0f };       // dB, -12..12, peaking band
    std::atomic<float> high { 0.0f };      // dB, -12..12, high shelf
    std::atomic<float> lowHz { 100.0f };   // 40..500
    std::atomic<float> midHz { 2000.0f };  // 200..6000
    std::atomic<float> highHz { 8000.0f }; // 2000..16000
    std::atomic<float> pitch { 0.0f };     // semitones, -12..12
    std::atomic<float> threshold { -18.0f }; // dB, -40..0
    std::atomic<float> ratio { 3.0f };     // n:1, 1..10
    std::atomic<float> reverb { 0.0f };    // send, 0..1
    std::atomic<bool> bypass { false };    // bypass EQ, compressor, pitch, reverb send
    std::atomic<bool> compress { false };  // compressor on

    /** Decaying peak of the strip output; written by the audio thread. */
    std::atomic<float> meter { 0.0f };

    /** Stores every mixer field's default (not the meter). */
    void resetToDefaults() noexcept
    {
        gain = 1.0f; pan = 0.0f; mute = false; solo = false;
        low = 0.0f; mid = 0.0f; high = 0.0f;
        lowHz = 100.0f; midHz = 2000.0f; highHz = 8000.0f;
        pitch = 0.0f; threshold = -18.0f; ratio = 3.0f; reverb = 0.0f;
        bypass = false; compress = false;
    }
};

/** Velocity response of one crash cymbal (crash1 and crash2 each have one). */
struct CymbalResponse
{
    static constexpr float defaultCurve = 0.65f, defaultAttack = 1.1f, defaultSustain = 1.0f;
    static constexpr int defaultHard = 75;

    std::atomic<float> cyCurve { defaultCurve };     // 0.35..1.6, lower = louder
    std::atomic<float> cyAttack { defaultAttack };   // 0.5..1.5, gain at the start of a hit
    std::atomic<float> cySustain { defaultSustain }; // 0.3..1.2, gain from 80 ms on
    std::atomic<int> cyHard { defaultHard };         // 44..127, hard-layer threshold
    std::atomic<bool> cyNormalize { true };          // apply balancing gains
    std::atomic<bool> cyOverlap { true };            // earlier hits ring on

    // Written by the audio thread at each hit, read by the cymbal panel.
    std::atomic<int> lastVelocity { 0 };
    std::atomic<int> hitCount { 0 };

    void resetToDefaults() noexcept
    {
        cyCurve = defaultCurve; cyAttack = defaultAttack; cySustain = defaultSustain;
        cyHard = defaultHard; cyNormalize = true; cyOverlap = true;
    }
};
