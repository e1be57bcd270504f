// The AVX2 forms of the kernels: eight lanes, each doing the scalar reference's operations
// in its order (see Kernels.h); the frames that do not fill a group of eight go to the SSE2
// form. This file alone is compiled for AVX2 (without fused multiply-add), and it includes
// no header with inline functions of its own: a copy of one compiled here could be the one
// the linker keeps for the whole program, which would then need AVX2 everywhere.

#include "engine/dsp/ScalarKernels.h"
#include "engine/dsp/Sse2Kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace dsp::avx2
{
namespace
{
inline float largerOf (float a, float b) noexcept
{
    return a < b ? b : a;
} // std::max's order

inline __m256 magnitudeMask() noexcept
{
    return _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
}

/** max (peak, |x|) per lane, as the SSE2 form does. */
inline __m256 raise (__m256 peak, __m256 x) noexcept
{
    return _mm256_max_ps (_mm256_and_ps (x, magnitudeMask()), peak);
}

inline float largestLane (__m256 lanes, float peak) noexcept
{
    alignas (32) float v[8];
    _mm256_store_ps (v, lanes);
    for (const float x : v)
        peak = largerOf (peak, x);
    return peak;
}

inline __m256 scaled (__m256 x, __m256 g, __m256 e) noexcept
{
    return _mm256_mul_ps (_mm256_mul_ps (x, g), e);
}

inline __m256 lerp (__m256 a, __m256 b, __m256 frac) noexcept
{
    return _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), frac));
}

inline void addInto (float* bus, __m256 x) noexcept
{
    _mm256_storeu_ps (bus, _mm256_add_ps (_mm256_loadu_ps (bus), x));
}

/** The eight frames' data[k] and data[k + 1], when all of them lie in data[k0 .. k0 + 8]:
    two loads and two permutes. */
inline __m256 lerpWindow (const float* data, int k0, __m256i index, __m256 frac) noexcept
{
    const __m256 a = _mm256_permutevar8x32_ps (_mm256_loadu_ps (data + k0), index);
    const __m256 b = _mm256_permutevar8x32_ps (_mm256_loadu_ps (data + k0 + 1), index);
    return lerp (a, b, frac);
}

/** The same for frames that lie further apart: one 64-bit load per frame of the pair
    (data[k], data[k + 1]), then shuffles that split firsts from seconds. */
inline __m256 lerpPairs (const float* data, const int* k, __m256 frac) noexcept
{
    const auto pair = [data] (int a, int b)
    { return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (data + a)), (const __m64*) (data + b)); };
    const __m128 p01 = pair (k[0], k[1]), p23 = pair (k[2], k[3]), p45 = pair (k[4], k[5]), p67 = pair (k[6], k[7]);
    const __m128 aLow = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 bLow = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 aHigh = _mm_shuffle_ps (p45, p67, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 bHigh = _mm_shuffle_ps (p45, p67, _MM_SHUFFLE (3, 1, 3, 1));
    const __m256 a = _mm256_insertf128_ps (_mm256_castps128_ps256 (aLow), aHigh, 1);
    const __m256 b = _mm256_insertf128_ps (_mm256_castps128_ps256 (bLow), bHigh, 1);
    return lerp (a, b, frac);
}

void addScaled (float* busLeft, float* busRight, const float* left, const float* right, int n, float gain, float level,
                bool mono) noexcept
{
    const __m256 g = _mm256_set1_ps (gain), e = _mm256_set1_ps (level);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 l = scaled (_mm256_loadu_ps (left + i), g, e);
        addInto (busLeft + i, l);
        addInto (busRight + i, mono ? l : scaled (_mm256_loadu_ps (right + i), g, e));
    }
    if (i < n)
        scalar::addScaled (busLeft + i, busRight + i, left + i, right + i, n - i, gain, level, mono);
}

void interpolate (float* busLeft, float* busRight, const float* left, const float* right, bool mono, int length,
                  double& position, double step, int n, float gain, float level) noexcept
{
    const __m256 g = _mm256_set1_ps (gain), e = _mm256_set1_ps (level);
    double p = position;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // The read positions, one step at a time as the scalar frames accumulate them, kept
        // in registers (a vector load of values just stored one by one would stall).
        const double p0 = p, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
        const double p4 = p3 + step, p5 = p4 + step, p6 = p5 + step, p7 = p6 + step;
        p = p7 + step;

        const __m256d low = _mm256_setr_pd (p0, p1, p2, p3), high = _mm256_setr_pd (p4, p5, p6, p7);
        const __m128i kLow = _mm256_cvttpd_epi32 (low), kHigh = _mm256_cvttpd_epi32 (high);
        const __m128 fracLow = _mm256_cvtpd_ps (_mm256_sub_pd (low, _mm256_cvtepi32_pd (kLow)));
        const __m128 fracHigh = _mm256_cvtpd_ps (_mm256_sub_pd (high, _mm256_cvtepi32_pd (kHigh)));
        const __m256 frac = _mm256_insertf128_ps (_mm256_castps128_ps256 (fracLow), fracHigh, 1);
        const int k0 = _mm_cvtsi128_si32 (kLow), k7 = _mm_extract_epi32 (kHigh, 3);

        __m256 l, r;
        if (k7 - k0 <= 7 && k0 + 9 <= length)
        {
            const __m256i k = _mm256_inserti128_si256 (_mm256_castsi128_si256 (kLow), kHigh, 1);
            const __m256i index = _mm256_sub_epi32 (k, _mm256_set1_epi32 (k0));
            l = lerpWindow (left, k0, index, frac);
            r = mono ? l : lerpWindow (right, k0, index, frac);
        }
        else
        {
            alignas (16) int k[8];
            _mm_store_si128 ((__m128i*) k, kLow);
            _mm_store_si128 ((__m128i*) (k + 4), kHigh);
            l = lerpPairs (left, k, frac);
            r = mono ? l : lerpPairs (right, k, frac);
        }

        const __m256 sl = scaled (l, g, e);
        addInto (busLeft + i, sl);
        addInto (busRight + i, mono ? sl : scaled (r, g, e));
    }
    position = p;
    if (i < n)
        sse2::interpolate (busLeft + i, busRight + i, left, right, mono, length, position, step, n - i, gain, level);
}

/** a[0..n) and b[0..n) to +0, eight floats a store, without two library calls. */
// GCC would turn the loop back into memset calls; clang keeps the stores (and has no such
// attribute).
#if defined(__clang__)
#define TISKALON_ZERO_STORES
#else
#define TISKALON_ZERO_STORES __attribute__ ((optimize ("no-tree-loop-distribute-patterns")))
#endif
TISKALON_ZERO_STORES void clearPair (float* a, float* b, int n) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    int i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 32; k += 8)
        {
            _mm256_storeu_ps (a + i + k, zero);
            _mm256_storeu_ps (b + i + k, zero);
        }
    for (; i + 8 <= n; i += 8)
    {
        _mm256_storeu_ps (a + i, zero);
        _mm256_storeu_ps (b + i, zero);
    }
    for (; i < n; ++i)
        a[i] = b[i] = 0.0f;
}

/** dry = x with Store, else dry += x; eight frames. */
template <bool Store> inline void intoDry (float* dry, __m256 x) noexcept
{
    _mm256_storeu_ps (dry, Store ? x : _mm256_add_ps (_mm256_loadu_ps (dry), x));
}

template <bool KeepBus, bool Store>
float mixWithPeak (float* left, float* right, float* dryLeft, float* dryRight, int n, float gainLeft, float gainRight,
                   float peak) noexcept
{
    const __m256 gl = _mm256_set1_ps (gainLeft), gr = _mm256_set1_ps (gainRight);
    __m256 p = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 l = _mm256_mul_ps (_mm256_loadu_ps (left + i), gl);
        const __m256 r = _mm256_mul_ps (_mm256_loadu_ps (right + i), gr);
        if constexpr (KeepBus)
        {
            _mm256_storeu_ps (left + i, l);
            _mm256_storeu_ps (right + i, r);
        }
        intoDry<Store> (dryLeft + i, l);
        intoDry<Store> (dryRight + i, r);
        p = raise (raise (p, l), r);
    }
    const float result = largestLane (p, peak);
    if (i == n)
        return result;
    return sse2::mixWithPeak<KeepBus, Store> (left + i, right + i, dryLeft + i, dryRight + i, n - i, gainLeft,
                                              gainRight, result);
}

template <bool Store>
void addIntoDry (const float* left, const float* right, float* dryLeft, float* dryRight, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        intoDry<Store> (dryLeft + i, _mm256_loadu_ps (left + i));
        intoDry<Store> (dryRight + i, _mm256_loadu_ps (right + i));
    }
    if (i < n)
        sse2::addIntoDry<Store> (left + i, right + i, dryLeft + i, dryRight + i, n - i);
}

template <bool WetIsRead, bool Measure>
float mixDrums (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight,
                float* outLeft, float* outRight, int n, float master, float peak) noexcept
{
    const __m256 m = _mm256_set1_ps (master);
    __m256 lanes = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 wl = WetIsRead ? _mm256_loadu_ps (wetLeft + i) : _mm256_setzero_ps();
        const __m256 wr = WetIsRead ? _mm256_loadu_ps (wetRight + i) : _mm256_setzero_ps();
        const __m256 l = _mm256_mul_ps (_mm256_add_ps (wl, _mm256_loadu_ps (dryLeft + i)), m);
        const __m256 r = _mm256_mul_ps (_mm256_add_ps (wr, _mm256_loadu_ps (dryRight + i)), m);
        _mm256_storeu_ps (outLeft + i, l);
        _mm256_storeu_ps (outRight + i, r);
        if constexpr (Measure)
            lanes = raise (raise (lanes, l), r);
    }
    if constexpr (Measure)
        peak = largestLane (lanes, peak);
    if (i == n)
        return peak;
    return sse2::mixDrums<WetIsRead, Measure> (WetIsRead ? wetLeft + i : nullptr, WetIsRead ? wetRight + i : nullptr,
                                               dryLeft + i, dryRight + i, outLeft + i, outRight + i, n - i, master,
                                               peak);
}

/** |x| as an integer orders like the float; a value whose exponent bits are all ones is not
    finite, counts as 0 for the peak and adds 1 (a lane of -1, subtracted). */
inline void scan (__m256 x, __m256& peakLanes, __m256i& bad) noexcept
{
    const __m256i a = _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7fffffff));
    const __m256i notFinite = _mm256_cmpgt_epi32 (a, _mm256_set1_epi32 (0x7f7fffff));
    peakLanes = _mm256_max_ps (peakLanes, _mm256_castsi256_ps (_mm256_andnot_si256 (notFinite, a)));
    bad = _mm256_sub_epi32 (bad, notFinite);
}

void interleave (const float* left, const float* right, float* out, int n, float& peak,
                 std::int64_t& nonFinite) noexcept
{
    __m256 peakLanes = _mm256_setzero_ps();
    __m256i bad = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 l = _mm256_loadu_ps (left + i), r = _mm256_loadu_ps (right + i);
        scan (l, peakLanes, bad);
        scan (r, peakLanes, bad);
        // unpack works within each 128-bit half: l0 r0 l1 r1 | l4 r4 l5 r5 and l2 r2 l3 r3 | l6 r6 l7 r7.
        const __m256 low = _mm256_unpacklo_ps (l, r), high = _mm256_unpackhi_ps (l, r);
        _mm256_storeu_ps (out + 2 * i, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (out + 2 * i + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }
    peak = largestLane (peakLanes, peak);
    alignas (32) std::int32_t counts[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (counts), bad);
    for (const auto c : counts)
        nonFinite += c;
    if (i < n)
        sse2::interleave (left + i, right + i, out + 2 * i, n - i, peak, nonFinite);
}

Kernels makeTable() noexcept
{
    Kernels k = sse2::table();
    k.name = "avx2";
    k.addScaled = addScaled;
    k.interpolate = interpolate;
    k.clearPair = clearPair;
    k.mixWithPeak[0][0] = mixWithPeak<false, false>;
    k.mixWithPeak[0][1] = mixWithPeak<false, true>;
    k.mixWithPeak[1][0] = mixWithPeak<true, false>;
    k.mixWithPeak[1][1] = mixWithPeak<true, true>;
    k.addIntoDry[0] = addIntoDry<false>;
    k.addIntoDry[1] = addIntoDry<true>;
    k.mixDrums[0][0] = mixDrums<false, false>;
    k.mixDrums[0][1] = mixDrums<false, true>;
    k.mixDrums[1][0] = mixDrums<true, false>;
    k.mixDrums[1][1] = mixDrums<true, true>;
    k.interleave = interleave;
    return k;
}
} // namespace

/** The AVX2 table (the caller makes sure the processor has AVX2). */
const Kernels& table() noexcept
{
    static const Kernels k = makeTable();
    return k;
}
} // namespace dsp::avx2
#endif
