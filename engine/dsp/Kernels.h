#pragma once

#include "engine/Biquad.h"

#include <cstdint>

/** The vector kernels of the audio path, apart from the algorithms that call them.

    Each operation has one scalar reference (ScalarKernels.cpp) and SSE2 and AVX2 forms
    (Sse2Kernels.cpp, Avx2Kernels.cpp, each compiled with its own instruction-set flags and
    nothing else); a table of function pointers gathers one form of every operation, and the
    table for this processor is chosen once, before main. An operation without an eight-lane
    form takes the SSE2 one in the AVX2 table.

    The contract of every lane: a vector form computes each output value with the IEEE
    operations of the scalar reference, in the same order and at the same precision, and
    without fused multiply-adds, so every table gives the scalar reference's values bit for
    bit (a test compares them over random passes). A peak is max (peak, |x|) taken value by
    value: a NaN leaves it as it was, |x| is never -0, and the largest of non-NaN magnitudes
    does not depend on the order, so the lanes may take them in any grouping.

    Buffers need no alignment and n may be 0. The buffers a kernel writes do not overlap
    those it reads, unless said. Audio thread: no allocation, no lock, no wait. */
namespace dsp
{
/** Smoothed gains and running peaks of two strips side by side, one lane a channel: a left,
    a right, b left, b right. */
struct GainLanes
{
    float gain[4];
    float target[4];
    float peak[4];
};

struct Kernels
{
    /** "scalar", "sse2" or "avx2". */
    const char* name;

    //==============================================================================
    // Voices

    /** busLeft[i] += (left[i] x gain) x level, busRight[i] += (right[i] x gain) x level;
        with mono the right bus takes the left value. */
    void (*addScaled) (float* busLeft, float* busRight, const float* left, const float* right, int n, float gain,
                       float level, bool mono) noexcept;

    /** Linear interpolation of a sample, n frames: frame i reads at the position p, then
        p += step (accumulated one step at a time). With k = (int) p and
        frac = (float) (p - k): x = ((data[k] + (data[k + 1] - data[k]) x frac) x gain) x level,
        added into its bus; with mono the right bus takes the left value. Every frame must
        have k >= 0 and k + 1 < length. position is advanced past the n frames. */
    void (*interpolate) (float* busLeft, float* busRight, const float* left, const float* right, bool mono, int length,
                         double& position, double step, int n, float gain, float level) noexcept;

    /** The same without interpolation, for a mono sound taken as is:
        x = (data[(int) p] x gain) x level added into both buses. */
    void (*addPicked) (float* busLeft, float* busRight, const float* data, double& position, double step, int n,
                       float gain, float level) noexcept;

    /** a[0..n) and b[0..n) to +0. */
    void (*clearPair) (float* a, float* b, int n) noexcept;

    //==============================================================================
    // Channel strips

    /** The equalisers of two strips in place: a[0..2] filter aLeft in series (Biquad::process
        order), a[3..5] aRight, b[0..2] bLeft, b[3..5] bRight; the filter states are kept. */
    void (*equalisePair) (Biquad* a, Biquad* b, float* aLeft, float* aRight, float* bLeft, float* bRight,
                          int n) noexcept;

    /** Per lane and frame: gain += (target - gain) x step, x *= gain, peak = max (peak, |x|),
        the lanes' channels in place. */
    void (*applyGainsPair) (GainLanes& lanes, float step, float* aLeft, float* aRight, float* bLeft, float* bRight,
                            int n) noexcept;

    /** x *= gain in place; returns max (peak, |x| of every scaled value). */
    float (*scaleWithPeak) (float* x, int n, float gain, float peak) noexcept;

    /** A strip at settled gains into the dry mix, [keepBus][store]: l = left x gainLeft,
        r = right x gainRight; dry = l, r with store, else dry += l, r; with keepBus the bus
        holds l and r afterwards. Returns max (peak, |l|, |r| of every frame). */
    float (*mixWithPeak[2][2]) (float* left, float* right, float* dryLeft, float* dryRight, int n, float gainLeft,
                                float gainRight, float peak) noexcept;

    /** dry += bus, [store]: dry = bus instead. */
    void (*addIntoDry[2]) (const float* left, const float* right, float* dryLeft, float* dryRight, int n) noexcept;

    //==============================================================================
    // Master

    /** The drum mix at a settled master volume, [wetIsRead][measure]:
        out = (wet + dry) x master, the wet return read as 0.0f when not wetIsRead (wet may
        then be null). Returns max (peak, |out| of every value) with measure, else peak. */
    float (*mixDrums[2][2]) (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight,
                             float* outLeft, float* outRight, int n, float master, float peak) noexcept;

    /** The largest |x| of both channels (0 for none). */
    float (*largestMagnitude) (const float* left, const float* right, int n) noexcept;

    /** x = clamp (x x gain, -ceiling, ceiling) in place (std::clamp order); returns the largest
        |x| after it (0 for none). */
    float (*scaleAndClip) (float* x, int n, float gain, float ceiling) noexcept;

    //==============================================================================
    // Files

    /** out[2i] = left[i], out[2i + 1] = right[i]; raises peak to the largest finite |x| and
        adds the count of values that are not finite to nonFinite. */
    void (*interleave) (const float* left, const float* right, float* out, int n, float& peak,
                        std::int64_t& nonFinite) noexcept;

    /** The same scan of one channel without copying it: raises peak to the largest finite
        |x| and adds the count of values that are not finite to nonFinite. */
    void (*scanPeak) (const float* x, int n, float& peak, std::int64_t& nonFinite) noexcept;
};

/** The scalar equaliser of one strip (equalisePair's reference for each of its two):
    f[0..2] filter left in series, f[3..5] right. */
void equaliseStrip (Biquad* f, float* left, float* right, int n) noexcept;

/** The table for this processor: AVX2 where it has it, else SSE2 where the build has it,
    else the scalar reference. Chosen before main. */
const Kernels& kernels() noexcept;

/** The scalar reference. */
const Kernels& scalarKernels() noexcept;

/** The SSE2 and AVX2 tables, or nullptr where the build or the processor lacks them. */
const Kernels* sse2Kernels() noexcept;
const Kernels* avx2Kernels() noexcept;
} // namespace dsp
