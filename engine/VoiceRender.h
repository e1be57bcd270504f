#pragma once

#include "engine/Voice.h"
#include "engine/dsp/Kernels.h"

/** The frames of one voice into its piece's buses: the per-frame algorithm (linear
    interpolation, the crash envelope, the choke fade, the end of the sound), with the frames
    that need neither envelope nor fade nor an end test handed to the kernels. Audio thread;
    no allocation, no lock. */
namespace voicerender
{
/** What the voice reads: a stereo or mono sample read with interpolation, or a mono built-in
    sound taken as is; step is the read position's advance per output frame. */
struct Source
{
    const float* left = nullptr;
    const float* right = nullptr; // left itself when mono
    int length = 0;               // frames
    double step = 1.0;
    double sourceRate = 48000.0; // the crash envelope's time base
    bool interpolated = true;    // false: a built-in sound, one value per position
    bool mono = false;
};

/** How the frames may be computed. */
struct Path
{
    /** Shortcuts that give the same samples: the scaled copy of a voice at a whole position
        and a step of 1, and a crash envelope past its attack taken as its constant sustain.
        Off, every frame goes through the interpolation (the reference for tests). */
    bool shortcuts = true;
    const dsp::Kernels* kernels = nullptr; // never null when rendering
};

/** Renders n frames of v, adding into the buses; frees v when its sound ends or its fade
    has died away. */
void render (Voice& v, const Source& source, float* busLeft, float* busRight, int n, const Path& path) noexcept;
} // namespace voicerender
