#pragma once

#include "engine/SampleBank.h"

/** One playing sound in the engine's fixed pool. Audio thread only.
    A voice is free when its slot is -1. */
struct Voice
{
    int slot = -1;                       // SoundSlot, -1 = free
    double position = 0.0;               // read position in source frames
    float gain = 0.0f;                   // velocity curve x weight x balancing gain
    const SampleEntry* sample = nullptr; // none = the slot's synthetic sound
    float attackGain = 1.0f;             // cymbal envelope at the start
    float sustainGain = 1.0f;            // cymbal envelope from 80 ms on
    float openness = 0.0f;               // hi-hat openness at start or last choke
    float fadeLevel = 1.0f;              // current choke fade level
    float fadeFactor = 1.0f;             // per-frame multiplier; 1 = no fade

    bool isFree() const noexcept { return slot < 0; }
    void free() noexcept { *this = Voice {}; }
};
