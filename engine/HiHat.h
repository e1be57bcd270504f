#pragma once

#include "engine/SampleBank.h"
#include "engine/Voice.h"

/** Hi-hat openness, blending and choking. Audio thread only, no state of its own:
    openness and fades live in the voices. */
namespace hihat
{
/** The note that opens the hi-hat when no pedal position is known. */
inline constexpr int openNote = 46;

/** A hit at this openness or more rings fully open and chokes nothing. */
inline constexpr float fullyOpen = 0.98f;

/** Openness 0..1 from a controller-4 value: up to 8 reads fully open, from 119 on closed. */
float opennessFromPedal (int pedalValue) noexcept;

/** Openness of a hit: from the pedal when known (>= 0), else open only for the open note. */
float opennessForHit (int pedalValue, int note) noexcept;

/** Per-frame factor that takes a level to 0.001 (-60 dB) in seconds; 0 when either
    value is not positive. */
float fadeFactorFor (double seconds, double sampleRate) noexcept;

/** Fade of an open voice started part-open (o < 0.98): -60 dB in 0.95 o^2 + 0.12 s. */
float openDecayFactor (float openness, double sampleRate) noexcept;

/** Shortens ringing open and half-open voices for openness o: fade in 0.3 o^2 + 0.018 s,
    applied to voices more than 0.035 more open than o (all of them when o is closed).
    A faster fade already running is kept; closed hi-hats and other pieces are untouched. */
void chokeOpenHiHat (Voice* voices, int numVoices, float openness, double sampleRate) noexcept;

/** A pedal movement (controller value 0..127): chokes for the new openness, never
    starts or re-opens a sound. */
inline void pedalMoved (Voice* voices, int numVoices, int controllerValue, double sampleRate) noexcept
{
    chokeOpenHiHat (voices, numVoices, opennessFromPedal (controllerValue), sampleRate);
}

/** What a hi-hat hit does: the choke, the status value and the two weighted sounds. */
struct HitPlan
{
    float openness = 0.0f;
    bool choke = false;         // choke with chokeOpenness before starting
    float chokeOpenness = 0.0f; // 0 when closed
    int openPercent = 0;        // for hiHatOpenPercent
    int firstSlot = 2, secondSlot = slot::openHiHat;
    float firstWeight = 1.0f, secondWeight = 0.0f;
};

/** The plan for a hi-hat hit with pedal position pedalValue (-1 unknown) and note;
    halfOpenAvailable tells whether the kit has a half-open sample. */
HitPlan planHit (int pedalValue, int note, bool halfOpenAvailable) noexcept;
} // namespace hihat
