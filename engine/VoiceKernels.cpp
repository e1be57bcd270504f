#include "engine/VoiceKernels.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define TISKALON_WIDE_KERNELS 1
#include <immintrin.h>
#else
#define TISKALON_WIDE_KERNELS 0
#endif

namespace voicekernels
{
#if TISKALON_WIDE_KERNELS
namespace
{
bool detectWideVectors() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// Decided before main, so the audio thread never runs a guarded first-time initialisation.
const bool wideVectorsAvailable = detectWideVectors();

#define TISKALON_AVX2 __attribute__ ((target ("avx2")))

TISKALON_AVX2 inline __m256 scaled (__m256 x, __m256 g, __m256 e) noexcept
{
    return _mm256_mul_ps (_mm256_mul_ps (x, g), e);
}

TISKALON_AVX2 inline __m256 lerp (__m256 a, __m256 b, __m256 frac) noexcept
{
    return _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), frac));
}

TISKALON_AVX2 inline void addInto (float* bus, __m256 x) noexcept
{
    _mm256_storeu_ps (bus, _mm256_add_ps (_mm256_loadu_ps (bus), x));
}

/** The eight frames' data[k] and data[k + 1], when all of them lie in data[k0 .. k0 + 8]:
    two loads and two permutes. */
TISKALON_AVX2 inline __m256 lerpWindow (const float* data, int k0, __m256i index, __m256 frac) noexcept
{
    const __m256 a = _mm256_permutevar8x32_ps (_mm256_loadu_ps (data + k0), index);
    const __m256 b = _mm256_permutevar8x32_ps (_mm256_loadu_ps (data + k0 + 1), index);
    return lerp (a, b, frac);
}

/** The same for frames that lie further apart: one 64-bit load per frame of the pair
    (data[k], data[k + 1]), then shuffles that split firsts from seconds. */
TISKALON_AVX2 inline __m256 lerpPairs (const float* data, const int* k, __m256 frac) noexcept
{
    const auto pair = [data] (int a, int b)
    {
        return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (data + a)), (const __m64*) (data + b));
    };
    const __m128 p01 = pair (k[0], k[1]), p23 = pair (k[2], k[3]), p45 = pair (k[4], k[5]), p67 = pair (k[6], k[7]);
    const __m128 aLow = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 bLow = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 aHigh = _mm_shuffle_ps (p45, p67, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 bHigh = _mm_shuffle_ps (p45, p67, _MM_SHUFFLE (3, 1, 3, 1));
    const __m256 a = _mm256_insertf128_ps (_mm256_castps128_ps256 (aLow), aHigh, 1);
    const __m256 b = _mm256_insertf128_ps (_mm256_castps128_ps256 (bLow), bHigh, 1);
    return lerp (a, b, frac);
}
} // namespace

bool hasWideVectors() noexcept { return wideVectorsAvailable; }

TISKALON_AVX2 void addScaledWide (float* busLeft, float* busRight, const float* left, const float* right, int n,
                                  float gain, float level, bool mono) noexcept
{
    const __m256 g = _mm256_set1_ps (gain), e = _mm256_set1_ps (level);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 l = scaled (_mm256_loadu_ps (left + i), g, e);
        addInto (busLeft + i, l);
        addInto (busRight + i, mono ? l : scaled (_mm256_loadu_ps (right + i), g, e));
    }
    for (; i < n; ++i)
    {
        const float l = left[i] * gain * level;
        busLeft[i] += l;
        busRight[i] += mono ? l : right[i] * gain * level;
    }
}

TISKALON_AVX2 int interpolateWide (float* busLeft, float* busRight, const float* left, const float* right, bool mono,
                                   int length, double& position, double step, int n, float gain, float level) noexcept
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
    return i;
}
#else
bool hasWideVectors() noexcept { return false; }

void addScaledWide (float*, float*, const float*, const float*, int, float, float, bool) noexcept {}

int interpolateWide (float*, float*, const float*, const float*, bool, int, double&, double, int, float, float) noexcept
{
    return 0;
}
#endif
} // namespace voicekernels
