/*
 * Declares the kernels a vector form calls for its last frames, with bus and sample pointers
 * already advanced and n cut down to what is left. Whatever a pass carries along (read position,
 * running peak, count of non-finite samples) comes in as an argument and goes out by reference or
 * as the result, so the tail continues where the lanes stopped.
 */
#pragma once

#include "engine/dsp/Kernels.h"

/** The scalar references of the kernels (Kernels.h), for the vector forms to finish a pass
    whose frames do not fill a group of lanes. */
namespace dsp::scalar
{
void addScaled (float* busLeft, float* busRight, const float* left, const float* right, int n, float gain, float level,
                bool mono) noexcept;
void interpolate (float* busLeft, float* busRight, const float* left, const float* right, bool mono, int length,
                  double& position, double step, int n, float gain, float level) noexcept;
void addPicked (float* busLeft, float* busRight, const float* data, double& position, double step, int n, float gain,
                float level) noexcept;
float scaleWithPeak (float* x, int n, float gain, float peak) noexcept;

template <bool KeepBus, bool Store>
float mixWithPeak (float* left, float* right, float* dryLeft, float* dryRight, int n, float gainLeft, float gainRight,
                   float peak) noexcept;

template <bool Store>
void addIntoDry (const float* left, const float* right, float* dryLeft, float* dryRight, int n) noexcept;

// Without WetIsRead the SSE2 form passes null wet pointers here.
template <bool WetIsRead, bool Measure>
float mixDrums (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight,
                float* outLeft, float* outRight, int n, float master, float peak) noexcept;

float largestMagnitude (const float* left, const float* right, int n) noexcept;
// Takes no starting peak, so a caller with one from earlier frames has to combine the two itself.
float scaleAndClip (float* x, int n, float gain, float ceiling) noexcept;
void interleave (const float* left, const float* right, float* out, int n, float& peak,
                 std::int64_t& nonFinite) noexcept;
void scanPeak (const float* x, int n, float& peak, std::int64_t& nonFinite) noexcept;
} // namespace dsp::scalar
