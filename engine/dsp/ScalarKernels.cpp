// The scalar reference of every kernel (see Kernels.h): the definition the vector forms
// are compared with, and the table of builds without SSE2.

#include "engine/dsp/ScalarKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp
{
namespace scalar
{
namespace
{
inline float raise (float peak, float x) noexcept
{
    return std::max (peak, std::abs (x));
}
} // namespace

void addScaled (float* busLeft, float* busRight, const float* left, const float* right, int n, float gain, float level,
                bool mono) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i] * gain * level;
        busLeft[i] += l;
        busRight[i] += mono ? l : right[i] * gain * level;
    }
}

void interpolate (float* busLeft, float* busRight, const float* left, const float* right, bool mono, int,
                  double& position, double step, int n, float gain, float level) noexcept
{
    double p = position;
    for (int i = 0; i < n; ++i)
    {
        const int k = (int) p;
        const auto frac = (float) (p - (double) k);
        const float l = (left[k] + (left[k + 1] - left[k]) * frac) * gain * level;
        busLeft[i] += l;
        busRight[i] += mono ? l : (right[k] + (right[k + 1] - right[k]) * frac) * gain * level;
        p += step;
    }
    position = p;
}

void addPicked (float* busLeft, float* busRight, const float* data, double& position, double step, int n, float gain,
                float level) noexcept
{
    double p = position;
    for (int i = 0; i < n; ++i)
    {
        const float x = data[(int) p] * gain * level;
        busLeft[i] += x;
        busRight[i] += x;
        p += step;
    }
    position = p;
}

void clearPair (float* a, float* b, int n) noexcept
{
    if (n <= 0)
        return;
    std::memset (a, 0, sizeof (float) * (size_t) n);
    std::memset (b, 0, sizeof (float) * (size_t) n);
}

void equalisePair (Biquad* a, Biquad* b, float* aLeft, float* aRight, float* bLeft, float* bRight, int n) noexcept
{
    equaliseStrip (a, aLeft, aRight, n);
    equaliseStrip (b, bLeft, bRight, n);
}

void applyGainsPair (GainLanes& lanes, float step, float* aLeft, float* aRight, float* bLeft, float* bRight,
                     int n) noexcept
{
    float* const channels[4] = { aLeft, aRight, bLeft, bRight };
    for (int c = 0; c < 4; ++c)
    {
        float g = lanes.gain[c], peak = lanes.peak[c];
        const float t = lanes.target[c];
        float* x = channels[c];
        for (int i = 0; i < n; ++i)
        {
            g += (t - g) * step;
            x[i] *= g;
            peak = raise (peak, x[i]);
        }
        lanes.gain[c] = g;
        lanes.peak[c] = peak;
    }
}

float scaleWithPeak (float* x, int n, float gain, float peak) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        x[i] *= gain;
        peak = raise (peak, x[i]);
    }
    return peak;
}

template <bool KeepBus, bool Store>
float mixWithPeak (float* left, float* right, float* dryLeft, float* dryRight, int n, float gainLeft, float gainRight,
                   float peak) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i] * gainLeft, r = right[i] * gainRight;
        if constexpr (KeepBus)
        {
            left[i] = l;
            right[i] = r;
        }
        dryLeft[i] = Store ? l : dryLeft[i] + l;
        dryRight[i] = Store ? r : dryRight[i] + r;
        peak = raise (raise (peak, l), r);
    }
    return peak;
}

template <bool Store>
void addIntoDry (const float* left, const float* right, float* dryLeft, float* dryRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        dryLeft[i] = Store ? left[i] : dryLeft[i] + left[i];
        dryRight[i] = Store ? right[i] : dryRight[i] + right[i];
    }
}

template <bool WetIsRead, bool Measure>
float mixDrums (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight,
                float* outLeft, float* outRight, int n, float master, float peak) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float l = ((WetIsRead ? wetLeft[i] : 0.0f) + dryLeft[i]) * master;
        const float r = ((WetIsRead ? wetRight[i] : 0.0f) + dryRight[i]) * master;
        outLeft[i] = l;
        outRight[i] = r;
        if constexpr (Measure)
            peak = raise (raise (peak, l), r);
    }
    return peak;
}

float largestMagnitude (const float* left, const float* right, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = raise (raise (peak, left[i]), right[i]);
    return peak;
}

float scaleAndClip (float* x, int n, float gain, float ceiling) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        x[i] = std::clamp (x[i] * gain, -ceiling, ceiling);
        peak = raise (peak, x[i]);
    }
    return peak;
}

void interleave (const float* left, const float* right, float* out, int n, float& peak,
                 std::int64_t& nonFinite) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        for (const float x : { left[i], right[i] })
        {
            if (! std::isfinite (x))
                ++nonFinite;
            else
                peak = raise (peak, x);
        }
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void scanPeak (const float* x, int n, float& peak, std::int64_t& nonFinite) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (x[i]))
            ++nonFinite;
        else
            peak = raise (peak, x[i]);
    }
}

template float mixWithPeak<false, false> (float*, float*, float*, float*, int, float, float, float) noexcept;
template float mixWithPeak<false, true> (float*, float*, float*, float*, int, float, float, float) noexcept;
template float mixWithPeak<true, false> (float*, float*, float*, float*, int, float, float, float) noexcept;
template float mixWithPeak<true, true> (float*, float*, float*, float*, int, float, float, float) noexcept;
template void addIntoDry<false> (const float*, const float*, float*, float*, int) noexcept;
template void addIntoDry<true> (const float*, const float*, float*, float*, int) noexcept;
template float mixDrums<false, false> (const float*, const float*, const float*, const float*, float*, float*, int,
                                       float, float) noexcept;
template float mixDrums<false, true> (const float*, const float*, const float*, const float*, float*, float*, int,
                                      float, float) noexcept;
template float mixDrums<true, false> (const float*, const float*, const float*, const float*, float*, float*, int,
                                      float, float) noexcept;
template float mixDrums<true, true> (const float*, const float*, const float*, const float*, float*, float*, int, float,
                                     float) noexcept;
} // namespace scalar

namespace
{
const Kernels table {
    "scalar",
    scalar::addScaled,
    scalar::interpolate,
    scalar::addPicked,
    scalar::clearPair,
    scalar::equalisePair,
    scalar::applyGainsPair,
    scalar::scaleWithPeak,
    { { scalar::mixWithPeak<false, false>, scalar::mixWithPeak<false, true> },
      { scalar::mixWithPeak<true, false>, scalar::mixWithPeak<true, true> } },
    { scalar::addIntoDry<false>, scalar::addIntoDry<true> },
    { { scalar::mixDrums<false, false>, scalar::mixDrums<false, true> },
      { scalar::mixDrums<true, false>, scalar::mixDrums<true, true> } },
    scalar::largestMagnitude,
    scalar::scaleAndClip,
    scalar::interleave,
    scalar::scanPeak,
};
} // namespace

void equaliseStrip (Biquad* f, float* left, float* right, int n) noexcept
{
    // The coefficients and states as locals, so that the frame loop keeps them in registers.
    struct Local
    {
        explicit Local (const Biquad& b) noexcept : c (b.c), z1 (b.z1), z2 (b.z2) {}
        float process (float x) noexcept
        {
            const float y = c.b0 * x + z1;
            z1 = c.b1 * x - c.a1 * y + z2;
            z2 = c.b2 * x - c.a2 * y;
            return y;
        }
        void store (Biquad& b) const noexcept
        {
            b.z1 = z1;
            b.z2 = z2;
        }
        const BiquadCoefficients c;
        float z1, z2;
    };
    Local l0 (f[0]), l1 (f[1]), l2 (f[2]), r0 (f[3]), r1 (f[4]), r2 (f[5]);
    for (int i = 0; i < n; ++i)
    {
        left[i] = l2.process (l1.process (l0.process (left[i])));
        right[i] = r2.process (r1.process (r0.process (right[i])));
    }
    l0.store (f[0]);
    l1.store (f[1]);
    l2.store (f[2]);
    r0.store (f[3]);
    r1.store (f[4]);
    r2.store (f[5]);
}

const Kernels& scalarKernels() noexcept
{
    return table;
}
} // namespace dsp
