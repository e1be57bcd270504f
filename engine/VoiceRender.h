#pragma once

#include "engine/Voice.h"
#include "engine/dsp/Kernels.h"

#include <vector>

/** The frames of one voice into its piece's buses: the per-frame algorithm (linear
    interpolation, the crash envelope, the choke fade, the end of the sound), with the frames
    that need neither envelope nor fade nor an end test handed to the kernels. Audio thread;
    no allocation, no lock. */
namespace voicerender
{
/** How the frames may be computed. */
struct Path
{
    /** Shortcuts that give the same samples: the scaled copy of a voice at a whole position
        and a step of 1, and a crash envelope past its attack taken as its constant sustain.
        Off, every frame goes through the interpolation (the reference for tests). */
    bool shortcuts = true;
    const dsp::Kernels* kernels = nullptr; // never null when rendering
};

/** Renders n frames of v, adding into the buses: its sample, read with linear interpolation
    at pitchRatio x the sample's rate / deviceRate (the device's when the sample's is not
    usable), or without one the built-in mono sound of its slot, taken as is at pitchRatio.
    Frees v when its sound ends or its fade has died away. */
void render (Voice& v, const std::vector<float>& sound, double pitchRatio, double deviceRate, float* busLeft,
             float* busRight, int n, Path path) noexcept;
} // namespace voicerender
