// The SSE2 forms of the kernels: four lanes, each doing the scalar reference's operations
// in its order (see Kernels.h). Written with intrinsics so that the result does not depend
// on how the compiler treats short loops at a given optimisation level.

#include "engine/dsp/ScalarKernels.h"
#include "engine/dsp/Sse2Kernels.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// 64-bit MSVC announces itself with _M_X64 and 32-bit MSVC with _M_IX86_FP of 2 or more, hence the
// three tests. With 0 the rest of the file compiles to nothing, table() included.
#define TISKALON_DSP_SSE2 1
#include <emmintrin.h>
#else
#define TISKALON_DSP_SSE2 0
#endif

#if TISKALON_DSP_SSE2
#include <algorithm>
#include <cstring>

namespace dsp::sse2
{
namespace
{
inline __m128 magnitudeMask() noexcept
{
    // Clears just the sign bit: -0.5 is 0xbf000000 and becomes 0x3f000000, which is 0.5.
    return _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
}

/** max (peak, |x|) per lane: _mm_max_ps keeps its second operand when the first is NaN. */
inline __m128 raise (__m128 peak, __m128 x) noexcept
{
    // The sample has to be the first operand. With the two swapped, a NaN sample would replace the
    // peak, and the next sample would then replace the NaN, losing the peak so far.
    return _mm_max_ps (_mm_and_ps (x, magnitudeMask()), peak);
}

inline float largestLane (__m128 lanes) noexcept
{
    // _mm_store_ps needs a 16-byte aligned address, hence the alignas.
    alignas (16) float v[4];
    _mm_store_ps (v, lanes);
    return std::max (std::max (v[0], v[1]), std::max (v[2], v[3]));
}

inline void addInto (float* bus, __m128 x) noexcept
{
    _mm_storeu_ps (bus, _mm_add_ps (_mm_loadu_ps (bus), x));
}

inline __m128 scaled (__m128 x, __m128 g, __m128 e) noexcept
{
    // Two multiplications in this order, each rounded. x * (g * e) can differ in the last bit, and
    // the lanes would then no longer agree with the scalar frames.
    return _mm_mul_ps (_mm_mul_ps (x, g), e);
}

/** The read positions of four frames, accumulated one step at a time as the scalar frames
    do, their indices and (optionally) their fractions. */
struct FourPositions
{
    int k[4];
    __m128 frac;

    // Moves the caller's position on by four steps. From 10.25 with a step of 0.5 the frames read
    // at 10.25, 10.75, 11.25 and 11.75, so k is 10, 10, 11, 11, the fractions are 0.25, 0.75,
    // 0.25, 0.75, and position ends at 12.25.
    FourPositions (double& position, double step, bool withFraction) noexcept
    {
        // Repeated addition rather than p0 + 3 * step: the rounding of each sum is part of the
        // result the scalar frames give.
        const double p0 = position, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
        position = p3 + step;
        const __m128d low = _mm_set_pd (p1, p0), high = _mm_set_pd (p3, p2);
        // Truncates toward zero, which is the index below the position only while positions are
        // not negative. The two integers land in the lower lanes, and the shuffles below bring the
        // second one down to where it can be read.
        const __m128i kLow = _mm_cvttpd_epi32 (low), kHigh = _mm_cvttpd_epi32 (high);
        k[0] = _mm_cvtsi128_si32 (kLow);
        k[1] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (kLow, 1));
        k[2] = _mm_cvtsi128_si32 (kHigh);
        k[3] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (kHigh, 1));
        frac = _mm_setzero_ps();
        if (withFraction)
        {
            // The whole part is taken off in double, before narrowing. Near 1000000 a float moves
            // in steps of 0.0625, so narrowing first would spoil the fraction.
            const __m128 fracLow = _mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (kLow)));
            const __m128 fracHigh = _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (kHigh)));
            frac = _mm_movelh_ps (fracLow, fracHigh);
        }
    }

    /** a + (b - a) frac of the four frames' (data[k], data[k + 1]): one 64-bit load per
        frame, then shuffles that split firsts from seconds. */
    __m128 interpolate (const float* data) const noexcept
    {
        // Holds data[k0], data[k0 + 1], data[k1], data[k1 + 1]. The value after each index is read
        // too, so it must exist even where the fraction is 0.
        const __m128 pairs01 =
            _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (data + k[0])), (const __m64*) (data + k[1]));
        const __m128 pairs23 =
            _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (data + k[2])), (const __m64*) (data + k[3]));
        // Lanes 0 and 2 of both registers are the firsts, lanes 1 and 3 the seconds, and the
        // frames stay in order.
        const __m128 a = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 b = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), frac));
    }
};

void addScaled (float* busLeft, float* busRight, const float* left, const float* right, int n, float gain, float level,
                bool mono) noexcept
{
    // The pattern of the passes below: whole groups of four here, the rest in the scalar form.
    // With n = 10 the loop handles frames 0 to 7 and the tail gets two frames at offset 8; with n
    // = 3 the tail does it all.
    const __m128 g = _mm_set1_ps (gain), e = _mm_set1_ps (level);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = scaled (_mm_loadu_ps (left + i), g, e);
        addInto (busLeft + i, l);
        // In mono the left result serves both buses, and this loop does not read right.
        addInto (busRight + i, mono ? l : scaled (_mm_loadu_ps (right + i), g, e));
    }
    if (i < n)
        scalar::addScaled (busLeft + i, busRight + i, left + i, right + i, n - i, gain, level, mono);
}

// Takes the value at each truncated position with no interpolation, so data[k + 1] is not touched,
// and adds the same result to both buses.
void addPicked (float* busLeft, float* busRight, const float* data, double& position, double step, int n, float gain,
                float level) noexcept
{
    const __m128 g = _mm_set1_ps (gain), e = _mm_set1_ps (level);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const FourPositions at (position, step, false);
        // _mm_set_ps lists the highest lane first, so k[3] comes first to put frame 0 in lane 0.
        const __m128 x = scaled (_mm_set_ps (data[at.k[3]], data[at.k[2]], data[at.k[1]], data[at.k[0]]), g, e);
        addInto (busLeft + i, x);
        addInto (busRight + i, x);
    }
    // data goes on without + i, unlike the buses: position is an index into the whole recording
    // and has already been moved past the frames done.
    if (i < n)
        scalar::addPicked (busLeft + i, busRight + i, data, position, step, n - i, gain, level);
}

void clearPair (float* a, float* b, int n) noexcept
{
    // A negative n turned into size_t would become a huge byte count. Zero bytes are 0.0f, so
    // memset is enough below.
    if (n <= 0)
        return;
    std::memset (a, 0, sizeof (float) * (size_t) n);
    std::memset (b, 0, sizeof (float) * (size_t) n);
}

/** Four channels side by side in the lanes of one register. */
struct FourLaneBiquad
{
    // Lane j of each register belongs to filter fj of the constructor. The z values are working
    // copies: the Biquads keep their old state until store() is called.
    __m128 b0, b1, b2, a1, a2, z1, z2;

    FourLaneBiquad (const Biquad& f0, const Biquad& f1, const Biquad& f2, const Biquad& f3) noexcept
        : b0 (_mm_setr_ps (f0.c.b0, f1.c.b0, f2.c.b0, f3.c.b0)), b1 (_mm_setr_ps (f0.c.b1, f1.c.b1, f2.c.b1, f3.c.b1)),
          b2 (_mm_setr_ps (f0.c.b2, f1.c.b2, f2.c.b2, f3.c.b2)), a1 (_mm_setr_ps (f0.c.a1, f1.c.a1, f2.c.a1, f3.c.a1)),
          a2 (_mm_setr_ps (f0.c.a2, f1.c.a2, f2.c.a2, f3.c.a2)), z1 (_mm_setr_ps (f0.z1, f1.z1, f2.z1, f3.z1)),
          z2 (_mm_setr_ps (f0.z2, f1.z2, f2.z2, f3.z2))
    {
    }

    // Writes back the two state values only, as process() does not change the coefficients.
    void store (Biquad& f0, Biquad& f1, Biquad& f2, Biquad& f3) const noexcept
    {
        alignas (16) float s1[4], s2[4];
        _mm_store_ps (s1, z1);
        _mm_store_ps (s2, z2);
        f0.z1 = s1[0], f1.z1 = s1[1], f2.z1 = s1[2], f3.z1 = s1[3];
        f0.z2 = s2[0], f1.z2 = s2[1], f2.z2 = s2[2], f3.z2 = s2[3];
    }

    /** y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y. */
    __m128 process (__m128 x) noexcept
    {
        // The order of these three lines matters: y needs the old z1, and z1 needs the old z2,
        // which is overwritten last.
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), z1);
        z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), z2);
        z2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    }
};

/** Four frames of four channels in, the same frames as four lane vectors out (and back). */
struct FourChannels
{
    float* ch[4];

    // Loads by channel, then transposes, so that x[f] holds frame i + f of all four channels. A
    // recursive filter needs one frame's result before the next, so the lanes run across channels
    // and not across time.
    void load (int i, __m128 (&x)[4]) const noexcept
    {
        x[0] = _mm_loadu_ps (ch[0] + i);
        x[1] = _mm_loadu_ps (ch[1] + i);
        x[2] = _mm_loadu_ps (ch[2] + i);
        x[3] = _mm_loadu_ps (ch[3] + i);
        _MM_TRANSPOSE4_PS (x[0], x[1], x[2], x[3]);
    }

    // Transposes the caller's array in place, so afterwards x holds channels and no longer frames.
    void store (int i, __m128 (&x)[4]) const noexcept
    {
        _MM_TRANSPOSE4_PS (x[0], x[1], x[2], x[3]);
        _mm_storeu_ps (ch[0] + i, x[0]);
        _mm_storeu_ps (ch[1] + i, x[1]);
        _mm_storeu_ps (ch[2] + i, x[2]);
        _mm_storeu_ps (ch[3] + i, x[3]);
    }

    // One frame at a time, for the frames after the last group of four. The lane order is the same
    // as load() gives, so the same filter or gain state can go on.
    __m128 loadFrame (int i) const noexcept { return _mm_setr_ps (ch[0][i], ch[1][i], ch[2][i], ch[3][i]); }

    void storeFrame (int i, __m128 x) const noexcept
    {
        alignas (16) float v[4];
        _mm_store_ps (v, x);
        ch[0][i] = v[0], ch[1][i] = v[1], ch[2][i] = v[2], ch[3][i] = v[3];
    }
};

// Each of a and b points to six filters: 0 to 2 are the left channel's three stages, 3 to 5 the
// right channel's. The channels must keep the order aLeft, aRight, bLeft, bRight, since that is
// the lane order given to the filters here.
void equalisePair (Biquad* a, Biquad* b, float* aLeft, float* aRight, float* bLeft, float* bRight, int n) noexcept
{
    FourLaneBiquad low (a[0], a[3], b[0], b[3]), mid (a[1], a[4], b[1], b[4]), high (a[2], a[5], b[2], b[5]);
    const FourChannels channels { { aLeft, aRight, bLeft, bRight } };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 x[4];
        channels.load (i, x);
        // Frames go through in time order, each through all three stages, because every process()
        // call leaves state for the next.
        for (auto& frame : x)
            frame = high.process (mid.process (low.process (frame)));
        channels.store (i, x);
    }
    // The tail uses the same registers instead of a scalar form, so the filter state has no seam.
    for (; i < n; ++i)
        channels.storeFrame (i, high.process (mid.process (low.process (channels.loadFrame (i)))));

    // Without this the next block would start from the state before this one, and the signal would
    // jump at the block's edge.
    low.store (a[0], a[3], b[0], b[3]);
    mid.store (a[1], a[4], b[1], b[4]);
    high.store (a[2], a[5], b[2], b[5]);
}

// Glides four gains toward their targets while applying them. The arrays in lanes are read in the
// order aLeft, aRight, bLeft, bRight, and their gain and peak are updated for the next call.
void applyGainsPair (GainLanes& lanes, float step, float* aLeft, float* aRight, float* bLeft, float* bRight,
                     int n) noexcept
{
    __m128 g = _mm_loadu_ps (lanes.gain), peak = _mm_loadu_ps (lanes.peak);
    const __m128 t = _mm_loadu_ps (lanes.target), c = _mm_set1_ps (step);
    const FourChannels channels { { aLeft, aRight, bLeft, bRight } };

    const auto frame = [&] (__m128 x) noexcept
    {
        // The gain covers the fraction c of what is left on every frame, and moves before it is
        // applied. From 0 toward 1 with a step of 0.25 the first frames get 0.25 and 0.4375.
        g = _mm_add_ps (g, _mm_mul_ps (_mm_sub_ps (t, g), c));
        x = _mm_mul_ps (x, g);
        // Measured after the gain, on top of the peak that came in; nothing here resets it.
        peak = raise (peak, x);
        return x;
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 x[4];
        channels.load (i, x);
        for (auto& f : x)
            f = frame (f);
        channels.store (i, x);
    }
    for (; i < n; ++i)
        channels.storeFrame (i, frame (channels.loadFrame (i)));

    _mm_storeu_ps (lanes.gain, g);
    _mm_storeu_ps (lanes.peak, peak);
}

// Scales x in place and returns the larger of peak and the largest scaled magnitude.
float scaleWithPeak (float* x, int n, float gain, float peak) noexcept
{
    const __m128 g = _mm_set1_ps (gain);
    __m128 p = _mm_set1_ps (peak);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 y = _mm_mul_ps (_mm_loadu_ps (x + i), g);
        _mm_storeu_ps (x + i, y);
        p = raise (p, y);
    }
    const float result = largestLane (p);
    // The tail starts from the peak found so far, so its return value already covers the whole
    // pass.
    return i == n ? result : scalar::scaleWithPeak (x + i, n - i, gain, result);
}

/** dry = x with Store (the first strip into the dry mix), else dry += x; four frames. */
template <bool Store> inline void intoDry (float* dry, __m128 x) noexcept
{
    // With Store the old contents of dry are not read, so they need no clearing beforehand.
    _mm_storeu_ps (dry, Store ? x : _mm_add_ps (_mm_loadu_ps (dry), x));
}

float largestMagnitude (const float* left, const float* right, int n) noexcept
{
    // Starting at zero makes an empty pass return 0.
    __m128 m = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        m = raise (m, _mm_loadu_ps (left + i));
        m = raise (m, _mm_loadu_ps (right + i));
    }
    const float result = largestLane (m);
    return i == n ? result : std::max (result, scalar::largestMagnitude (left + i, right + i, n - i));
}

float scaleAndClip (float* x, int n, float g, float ceiling) noexcept
{
    // In the clamp below the limits are the first operands, so a NaN product comes out as NaN, as
    // with std::clamp, and raise() then leaves it out of the peak.
    const __m128 gain = _mm_set1_ps (g), hi = _mm_set1_ps (ceiling), lo = _mm_set1_ps (-ceiling);
    __m128 m = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // std::clamp (v, lo, hi): v < lo ? lo : (hi < v ? hi : v).
        const __m128 y = _mm_min_ps (hi, _mm_max_ps (lo, _mm_mul_ps (_mm_loadu_ps (x + i), gain)));
        _mm_storeu_ps (x + i, y);
        // The peak is taken after clipping: 0.7 with a gain of 2 and a ceiling of 1 gives 1.4, is
        // stored as 1 and counts as 1.
        m = raise (m, y);
    }
    const float result = largestLane (m);
    return i == n ? result : std::max (result, scalar::scaleAndClip (x + i, n - i, g, ceiling));
}

// Filled by position, so the order has to follow the members of Kernels. In the nested braces the
// first index is the first template flag and the second index the second, false before true:
// [1][0] of the mixWithPeak entries is KeepBus without Store.
const Kernels sse2Table {
    "sse2",
    addScaled,
    interpolate,
    addPicked,
    clearPair,
    equalisePair,
    applyGainsPair,
    scaleWithPeak,
    { { mixWithPeak<false, false>, mixWithPeak<false, true> }, { mixWithPeak<true, false>, mixWithPeak<true, true> } },
    { addIntoDry<false>, addIntoDry<true> },
    { { mixDrums<false, false>, mixDrums<false, true> }, { mixDrums<true, false>, mixDrums<true, true> } },
    largestMagnitude,
    scaleAndClip,
    interleave,
    scanPeak,
};
} // namespace

const Kernels& table() noexcept
{
    return sse2Table;
}

// Both channels are read at the same four positions, so position moves once per group. The
// four-lane loop does not look at length, which only goes on to the scalar tail; the caller's n
// must keep each read pair inside the recording.
void interpolate (float* busLeft, float* busRight, const float* left, const float* right, bool mono, int length,
                  double& position, double step, int n, float gain, float level) noexcept
{
    const __m128 g = _mm_set1_ps (gain), e = _mm_set1_ps (level);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const FourPositions at (position, step, true);
        const __m128 l = scaled (at.interpolate (left), g, e);
        addInto (busLeft + i, l);
        addInto (busRight + i, mono ? l : scaled (at.interpolate (right), g, e));
    }
    if (i < n)
        scalar::interpolate (busLeft + i, busRight + i, left, right, mono, length, position, step, n - i, gain, level);
}

// Applies the two gains and sends the result to the dry mix, returning the peak over both sides
// and the peak passed in. KeepBus also writes the scaled signal back to left and right, which are
// otherwise only read.
template <bool KeepBus, bool Store>
float mixWithPeak (float* left, float* right, float* dryLeft, float* dryRight, int n, float gainLeft, float gainRight,
                   float peak) noexcept
{
    const __m128 gl = _mm_set1_ps (gainLeft), gr = _mm_set1_ps (gainRight);
    __m128 p = _mm_set1_ps (peak);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_mul_ps (_mm_loadu_ps (left + i), gl);
        const __m128 r = _mm_mul_ps (_mm_loadu_ps (right + i), gr);
        if constexpr (KeepBus)
        {
            _mm_storeu_ps (left + i, l);
            _mm_storeu_ps (right + i, r);
        }
        intoDry<Store> (dryLeft + i, l);
        intoDry<Store> (dryRight + i, r);
        p = raise (raise (p, l), r);
    }
    const float result = largestLane (p);
    if (i == n)
        return result;
    return scalar::mixWithPeak<KeepBus, Store> (left + i, right + i, dryLeft + i, dryRight + i, n - i, gainLeft,
                                                gainRight, result);
}

template <bool Store>
void addIntoDry (const float* left, const float* right, float* dryLeft, float* dryRight, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        intoDry<Store> (dryLeft + i, _mm_loadu_ps (left + i));
        intoDry<Store> (dryRight + i, _mm_loadu_ps (right + i));
    }
    if (i < n)
        scalar::addIntoDry<Store> (left + i, right + i, dryLeft + i, dryRight + i, n - i);
}

// Writes (wet + dry) * master. Without WetIsRead the wet side counts as silence and its pointers
// may be null in this loop; without Measure the peak passed in is returned unchanged.
template <bool WetIsRead, bool Measure>
float mixDrums (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight,
                float* outLeft, float* outRight, int n, float master, float peak) noexcept
{
    const __m128 m = _mm_set1_ps (master);
    __m128 lanes = _mm_set1_ps (peak);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 wl = WetIsRead ? _mm_loadu_ps (wetLeft + i) : _mm_setzero_ps();
        const __m128 wr = WetIsRead ? _mm_loadu_ps (wetRight + i) : _mm_setzero_ps();
        const __m128 l = _mm_mul_ps (_mm_add_ps (wl, _mm_loadu_ps (dryLeft + i)), m);
        const __m128 r = _mm_mul_ps (_mm_add_ps (wr, _mm_loadu_ps (dryRight + i)), m);
        _mm_storeu_ps (outLeft + i, l);
        _mm_storeu_ps (outRight + i, r);
        if constexpr (Measure)
            lanes = raise (raise (lanes, l), r);
    }
    const float result = Measure ? largestLane (lanes) : peak;
    if (i == n)
        return result;
    // A null wet pointer is passed on as null, since adding i to it would not be valid.
    return scalar::mixDrums<WetIsRead, Measure> (WetIsRead ? wetLeft + i : nullptr, WetIsRead ? wetRight + i : nullptr,
                                                 dryLeft + i, dryRight + i, outLeft + i, outRight + i, n - i, master,
                                                 result);
}

namespace
{
/** The peak and count of interleave and scanPeak. |x| as an integer orders like the float;
    a value whose exponent bits are all ones is not finite, counts as 0 for the peak and
    adds 1 (a lane of -1, subtracted). */
struct FiniteScan
{
    // 0x7f7fffff holds the bits of the largest finite float. Infinity is 0x7f800000 and the NaNs
    // lie above it, so with the sign cleared one signed integer comparison finds both.
    const __m128i absMask = _mm_set1_epi32 (0x7fffffff), largestFinite = _mm_set1_epi32 (0x7f7fffff);
    __m128i peak = _mm_setzero_si128(), bad = _mm_setzero_si128();

    // The peak lanes come from the caller, so two sets can run side by side; the count is shared
    // in bad.
    void add (__m128i& lanes, __m128i bits) noexcept
    {
        const __m128i a = _mm_and_si128 (bits, absMask);
        const __m128i notFinite = _mm_cmpgt_epi32 (a, largestFinite);
        const __m128i kept = _mm_andnot_si128 (notFinite, a);
        // Compared as floats because SSE2 has no maximum for signed 32-bit lanes. Neither side can
        // be NaN here, as kept has had those lanes zeroed.
        lanes = _mm_castps_si128 (_mm_max_ps (_mm_castsi128_ps (lanes), _mm_castsi128_ps (kept)));
        bad = _mm_sub_epi32 (bad, notFinite);
    }

    // Raises peakOut and adds to nonFinite instead of overwriting them, so a caller can go on over
    // several blocks.
    void finish (__m128i lanes, float& peakOut, std::int64_t& nonFinite) const noexcept
    {
        peakOut = std::max (peakOut, largestLane (_mm_castsi128_ps (lanes)));
        alignas (16) std::int32_t counts[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (counts), bad);
        // The cast widens the sum to 64 bits from the first addition on.
        nonFinite += (std::int64_t) counts[0] + counts[1] + counts[2] + counts[3];
    }
};
} // namespace

// out needs room for 2 * n floats. Samples are copied as they are, non-finite ones too; only the
// peak leaves those out.
void interleave (const float* left, const float* right, float* out, int n, float& peak,
                 std::int64_t& nonFinite) noexcept
{
    FiniteScan scan;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
        scan.add (scan.peak, _mm_castps_si128 (l));
        scan.add (scan.peak, _mm_castps_si128 (r));
        // The low halves give l0 r0 l1 r1 and the high halves l2 r2 l3 r3, which together are four
        // frames in order.
        _mm_storeu_ps (out + 2 * i, _mm_unpacklo_ps (l, r));
        _mm_storeu_ps (out + 2 * i + 4, _mm_unpackhi_ps (l, r));
    }
    scan.finish (scan.peak, peak, nonFinite);
    if (i < n)
        scalar::interleave (left + i, right + i, out + 2 * i, n - i, peak, nonFinite);
}

void scanPeak (const float* x, int n, float& peak, std::int64_t& nonFinite) noexcept
{
    // Eight values a pass in two independent chains: a kit load reads every sample once
    // through here.
    FiniteScan scan;
    __m128i second = _mm_setzero_si128();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        scan.add (scan.peak, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i)));
        scan.add (second, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i + 4)));
    }
    // The two chains are merged before finish(), which takes one set of lanes. Up to seven values
    // are left after it: with n = 21 the tail gets five.
    scan.finish (_mm_castps_si128 (_mm_max_ps (_mm_castsi128_ps (scan.peak), _mm_castsi128_ps (second))), peak,
                 nonFinite);
    if (i < n)
        scalar::scanPeak (x + i, n - i, peak, nonFinite);
}

// The template bodies live in this source file, so each combination has to be instantiated here
// for other files to link to it.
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
} // namespace dsp::sse2
#endif
