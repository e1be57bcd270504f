#include "engine/ChannelStrip.h"

#include "engine/VoiceKernels.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define TISKALON_STRIP_WIDE 1
#include <immintrin.h>
#else
#define TISKALON_STRIP_WIDE 0
#endif

namespace
{
inline void stripGains (const ChannelParams& params, bool soloed, bool anySolo, StripBlockSetup& out) noexcept
{
    const bool audible = !params.mute.load () && (!anySolo || soloed);
    const float g = audible ? params.gain.load () : 0.0f;
    const float pan = params.pan.load ();
    out.targetLeft = std::min (1.0f - pan, 1.0f) * g;
    out.targetRight = std::min (1.0f + pan, 1.0f) * g;
}
} // namespace

void prepareStripGains (const ChannelParams& params, bool soloed, bool anySolo, StripBlockSetup& out) noexcept
{
    stripGains (params, soloed, anySolo, out);
}

void prepareStripBlock (const ChannelParams& params, bool soloed, bool anySolo, double fs,
                        StripBlockSetup& out) noexcept
{
    prepareStripGains (params, soloed, anySolo, out);
    prepareStripEffects (params, fs, out);
}

void takeStripEffects (const std::array<std::uint32_t, 12>& bits, double fs, StripBlockSetup& out) noexcept
{
    const bool bypass = bits[10] != 0, compress = bits[11] != 0;
    float values[10];
    std::memcpy (values, bits.data (), sizeof (values));
    out.effectBits = bits;
    out.effectRate = fs;
    out.effectsPrepared = true;

    out.bypass = bypass;
    out.compress = compress;
    out.send = out.bypass ? 0.0f : values[0];

    const float pitch = values[1];
    if (!(pitch == out.pitchInput))
    {
        out.pitchInput = pitch;
        out.unbypassedPitchRatio = std::pow (2.0, (double)pitch / 12.0);
    }
    out.pitchRatio = out.bypass ? 1.0 : out.unbypassedPitchRatio;

    const float threshold = values[2];
    if (!(threshold == out.thresholdInput))
    {
        out.thresholdInput = threshold;
        out.thresholdFactor = (float)std::pow (10.0, (double)threshold / 20.0);
    }

    // Writers keep the ratio in 1..10; below 1 (or not a number) it would turn the
    // compressor into an expander without bound, so it is treated as 1:1.
    const float ratio = values[3];
    out.gainExponent = ratio >= 1.0f ? 1.0f / ratio - 1.0f : 0.0f;

    using Design = BiquadCoefficients (*) (double, double, double) noexcept;
    const Design designs[3] = {eq::lowShelf, eq::peak, eq::highShelf};
    const float gains[3] = {values[4], values[5], values[6]};
    const float freqs[3] = {values[7], values[8], values[9]};
    for (size_t b = 0; b < 3; ++b)
    {
        auto& in = out.bandInputs[b];
        if (!(gains[b] == in.value && freqs[b] == in.hz && fs == in.fs))
        {
            in = {gains[b], freqs[b], fs};
            out.bands[b] = designs[b](gains[b], freqs[b], fs);
            ++out.bandsVersion;
        }
    }
}

BlockTimeConstants makeTimeConstants (double fs) noexcept
{
    BlockTimeConstants t;
    t.attack = (float)std::exp (-1.0 / (0.005 * fs));
    t.release = (float)std::exp (-1.0 / (0.08 * fs));
    t.smooth = (float)(1.0 - std::exp (-1.0 / (0.005 * fs)));
    return t;
}

void prepareMixerBlock (const std::array<ChannelParams, piece::count>& channels, const std::atomic<bool>& limiter,
                        double fs, MixerBlockSetup& out, bool withEffects) noexcept
{
    // Each solo flag is read once, so the decision is consistent within the block.
    std::array<bool, piece::count> soloed{};
    bool anySolo = false;
    for (size_t p = 0; p < channels.size (); ++p)
        anySolo |= soloed[p] = channels[p].solo.load ();

    for (size_t p = 0; p < channels.size (); ++p)
        stripGains (channels[p], soloed[p], anySolo, out.strips[p]);
    if (withEffects)
        for (size_t p = 0; p < channels.size (); ++p)
            prepareStripEffects (channels[p], fs, out.strips[p]);

    // The time constants change only with the rate.
    if (! (fs == out.timeRate))
    {
        out.time = makeTimeConstants (fs);
        out.timeRate = fs;
    }
    out.limiterOn = limiter.load ();
}

float meterFall (int n, double fs) noexcept
{
    return (float)std::exp (-(double)n / (0.25 * fs));
}

void ChannelStrip::publishMeter (std::atomic<float>& meter, int n, double fs) noexcept
{
    publishMeter (meter, meterFall (n, fs));
}

namespace
{
/** A biquad's coefficients and state as locals, so that the frame loop keeps them in registers. */
struct LocalBiquad
{
    explicit LocalBiquad (const Biquad& b) noexcept
        : b0 (b.c.b0), b1 (b.c.b1), b2 (b.c.b2), a1 (b.c.a1), a2 (b.c.a2), z1 (b.z1), z2 (b.z2)
    {
    }

    inline float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void storeState (Biquad& b) const noexcept
    {
        b.z1 = z1;
        b.z2 = z2;
    }

    const float b0, b1, b2, a1, a2;
    float z1, z2;
};

/** The six filters of one strip over n frames, scalar. */
void equalise (ChannelStripState& state, float* left, float* right, int n) noexcept
{
    auto& f = state.filters;
    LocalBiquad l0 (f[0]), l1 (f[1]), l2 (f[2]), r0 (f[3]), r1 (f[4]), r2 (f[5]);

    for (int i = 0; i < n; ++i)
    {
        left[i] = l2.process (l1.process (l0.process (left[i])));
        right[i] = r2.process (r1.process (r0.process (right[i])));
    }

    l0.storeState (f[0]);
    l1.storeState (f[1]);
    l2.storeState (f[2]);
    r0.storeState (f[3]);
    r1.storeState (f[4]);
    r2.storeState (f[5]);
}

/** Four channels side by side in the lanes of one SSE register: the left and right buses
    of two strips. Every lane does exactly the scalar filter's operations, in the same
    order (products rounded apart, no fused multiply-add), so the result is that of the
    scalar filters; written with intrinsics so that it does not depend on how the
    compiler treats short loops at a given optimisation level. */
struct FourLaneBiquad
{
    __m128 b0, b1, b2, a1, a2, z1, z2;

    FourLaneBiquad (const Biquad& f0, const Biquad& f1, const Biquad& f2, const Biquad& f3) noexcept
        : b0 (_mm_setr_ps (f0.c.b0, f1.c.b0, f2.c.b0, f3.c.b0)),
          b1 (_mm_setr_ps (f0.c.b1, f1.c.b1, f2.c.b1, f3.c.b1)),
          b2 (_mm_setr_ps (f0.c.b2, f1.c.b2, f2.c.b2, f3.c.b2)),
          a1 (_mm_setr_ps (f0.c.a1, f1.c.a1, f2.c.a1, f3.c.a1)),
          a2 (_mm_setr_ps (f0.c.a2, f1.c.a2, f2.c.a2, f3.c.a2)),
          z1 (_mm_setr_ps (f0.z1, f1.z1, f2.z1, f3.z1)),
          z2 (_mm_setr_ps (f0.z2, f1.z2, f2.z2, f3.z2))
    {
    }

    void store (Biquad& f0, Biquad& f1, Biquad& f2, Biquad& f3) const noexcept
    {
        alignas (16) float s1[4], s2[4];
        _mm_store_ps (s1, z1);
        _mm_store_ps (s2, z2);
        f0.z1 = s1[0], f1.z1 = s1[1], f2.z1 = s1[2], f3.z1 = s1[3];
        f0.z2 = s2[0], f1.z2 = s2[1], f2.z2 = s2[2], f3.z2 = s2[3];
    }

    /** y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y. */
    inline __m128 process (__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), z1);
        z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), z2);
        z2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    }
};

/** Four frames of four buses in, the same frames as four lane vectors out (and back). */
struct FourBuses
{
    float* ch[4];

    inline void load (int i, __m128 (&x)[4]) const noexcept
    {
        x[0] = _mm_loadu_ps (ch[0] + i);
        x[1] = _mm_loadu_ps (ch[1] + i);
        x[2] = _mm_loadu_ps (ch[2] + i);
        x[3] = _mm_loadu_ps (ch[3] + i);
        _MM_TRANSPOSE4_PS (x[0], x[1], x[2], x[3]);
    }

    inline void store (int i, __m128 (&x)[4]) const noexcept
    {
        _MM_TRANSPOSE4_PS (x[0], x[1], x[2], x[3]);
        _mm_storeu_ps (ch[0] + i, x[0]);
        _mm_storeu_ps (ch[1] + i, x[1]);
        _mm_storeu_ps (ch[2] + i, x[2]);
        _mm_storeu_ps (ch[3] + i, x[3]);
    }

    inline __m128 loadFrame (int i) const noexcept { return _mm_setr_ps (ch[0][i], ch[1][i], ch[2][i], ch[3][i]); }

    inline void storeFrame (int i, __m128 x) const noexcept
    {
        alignas (16) float v[4];
        _mm_store_ps (v, x);
        ch[0][i] = v[0], ch[1][i] = v[1], ch[2][i] = v[2], ch[3][i] = v[3];
    }
};

/** The equalisers of two strips at once (lanes: a left, a right, b left, b right). */
void equalisePair (ChannelStripState& a, ChannelStripState& b, float* aLeft, float* aRight, float* bLeft, float* bRight,
                   int n) noexcept
{
    auto &fa = a.filters, &fb = b.filters;
    FourLaneBiquad low (fa[0], fa[3], fb[0], fb[3]), mid (fa[1], fa[4], fb[1], fb[4]), high (fa[2], fa[5], fb[2], fb[5]);
    const FourBuses buses { { aLeft, aRight, bLeft, bRight } };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 x[4];
        buses.load (i, x);
        for (auto& frame : x)
            frame = high.process (mid.process (low.process (frame)));
        buses.store (i, x);
    }
    for (; i < n; ++i)
        buses.storeFrame (i, high.process (mid.process (low.process (buses.loadFrame (i)))));

    low.store (fa[0], fa[3], fb[0], fb[3]);
    mid.store (fa[1], fa[4], fb[1], fb[4]);
    high.store (fa[2], fa[5], fb[2], fb[5]);
}

/** The envelope follower over n filtered frames, the value after each frame into envelope[]. */
float followEnvelope (float env, const float* left, const float* right, float* envelope, int n,
                      const BlockTimeConstants& time) noexcept
{
    const float attack = time.attack, release = time.release;
    for (int i = 0; i < n; ++i)
    {
        const float level = std::max (std::abs (left[i]), std::abs (right[i]));
        const float k = level > env ? attack : release;
        env = (1.0f - k) * level + k * env;
        envelope[i] = env;
    }
    return env;
}

/** followEnvelope for two strips in one loop: two independent chains side by side. */
void followEnvelopePair (float& envA, float& envB, const float* aLeft, const float* aRight, const float* bLeft,
                         const float* bRight, float* envelopeA, float* envelopeB, int n,
                         const BlockTimeConstants& time) noexcept
{
    const float attack = time.attack, release = time.release;
    float a = envA, b = envB;
    for (int i = 0; i < n; ++i)
    {
        const float levelA = std::max (std::abs (aLeft[i]), std::abs (aRight[i]));
        const float levelB = std::max (std::abs (bLeft[i]), std::abs (bRight[i]));
        const float ka = levelA > a ? attack : release;
        const float kb = levelB > b ? attack : release;
        a = (1.0f - ka) * levelA + ka * a;
        b = (1.0f - kb) * levelB + kb * b;
        envelopeA[i] = a;
        envelopeB[i] = b;
    }
    envA = a;
    envB = b;
}

/** Gain reduction from the envelope of each frame: the power functions are independent of
    each other here, so they overlap instead of waiting on the envelope chain. */
void compressBlock (float* left, float* right, const float* envelope, int n, const StripBlockSetup& setup) noexcept
{
    const float threshold = setup.thresholdFactor, exponent = setup.gainExponent;
    for (int i = 0; i < n; ++i)
    {
        if (envelope[i] > threshold)
        {
            const float g = std::pow (envelope[i] / threshold, exponent);
            left[i] *= g;
            right[i] *= g;
        }
    }
}
} // namespace

void ChannelStrip::processBlock (float* left, float* right, int n, const StripBlockSetup& setup,
                                 const BlockTimeConstants& time) noexcept
{
    if (n <= 0)
        return;

    if (setup.bypass)
        state.reset (); // the signal passes unchanged
    else
        equalise (state, left, right, n);

    finishBlock (left, right, n, setup, time);
}

void ChannelStrip::applyDynamics (float* left, float* right, int n, const StripBlockSetup& setup,
                                  const BlockTimeConstants& time) noexcept
{
    if (setup.bypass)
        return;

    if (!setup.compress)
    {
        state.envelope = 0.0f;
        return;
    }

    for (int done = 0; done < n; done += maxPass)
    {
        const int m = std::min (maxPass, n - done);
        float envelope[maxPass];
        state.envelope = followEnvelope (state.envelope, left + done, right + done, envelope, m, time);
        compressBlock (left + done, right + done, envelope, m, setup);
    }
}

void ChannelStrip::finishBlock (float* left, float* right, int n, const StripBlockSetup& setup,
                                const BlockTimeConstants& time) noexcept
{
    applyDynamics (left, right, n, setup, time);

    float gl = smoothedLeft, gr = smoothedRight, peak = blockPeak;
    const float tl = setup.targetLeft, tr = setup.targetRight, c5 = time.smooth;
    for (int i = 0; i < n; ++i)
    {
        gl += (tl - gl) * c5;
        gr += (tr - gr) * c5;
        left[i] *= gl;
        right[i] *= gr;
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    }
    smoothedLeft = gl;
    smoothedRight = gr;
    blockPeak = peak;
    noteState ();
}

namespace
{
/** Smoothed gains and block peaks of two strips side by side, as four lanes: each lane
    does the scalar steps g += (t - g) c5, x *= g, peak = max (peak, |x|) in order. */
void applyGainsPair (ChannelStrip& a, ChannelStrip& b, const StripBlockSetup& sa, const StripBlockSetup& sb, float c5,
                     float* aLeft, float* aRight, float* bLeft, float* bRight, int n) noexcept
{
    __m128 g = _mm_setr_ps (a.smoothedLeft, a.smoothedRight, b.smoothedLeft, b.smoothedRight);
    const __m128 t = _mm_setr_ps (sa.targetLeft, sa.targetRight, sb.targetLeft, sb.targetRight);
    const __m128 step = _mm_set1_ps (c5);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peak = _mm_setr_ps (a.blockPeak, a.blockPeak, b.blockPeak, b.blockPeak);
    const FourBuses buses { { aLeft, aRight, bLeft, bRight } };

    const auto frame = [&] (__m128 x) noexcept
    {
        g = _mm_add_ps (g, _mm_mul_ps (_mm_sub_ps (t, g), step));
        x = _mm_mul_ps (x, g);
        peak = _mm_max_ps (_mm_and_ps (x, magnitude), peak); // std::max (peak, |x|)
        return x;
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 x[4];
        buses.load (i, x);
        for (auto& f : x)
            f = frame (f);
        buses.store (i, x);
    }
    for (; i < n; ++i)
        buses.storeFrame (i, frame (buses.loadFrame (i)));

    alignas (16) float gains[4], peaks[4];
    _mm_store_ps (gains, g);
    _mm_store_ps (peaks, peak);
    a.smoothedLeft = gains[0];
    a.smoothedRight = gains[1];
    b.smoothedLeft = gains[2];
    b.smoothedRight = gains[3];
    a.blockPeak = std::max (peaks[0], peaks[1]);
    b.blockPeak = std::max (peaks[2], peaks[3]);
}

/** x *= gain over n frames, returning max (peak, largest |x| after the gain). */
float scaleWithPeak (float* x, int n, float gain, float peak) noexcept
{
    const __m128 g = _mm_set1_ps (gain);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 p = _mm_set1_ps (peak);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 y = _mm_mul_ps (_mm_loadu_ps (x + i), g);
        _mm_storeu_ps (x + i, y);
        p = _mm_max_ps (_mm_and_ps (y, magnitude), p);
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, p);
    float result = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (; i < n; ++i)
    {
        x[i] *= gain;
        result = std::max (result, std::abs (x[i]));
    }
    return result;
}

/** dry = x with Store (the first strip into the dry mix), else dry += x; four frames. */
template <bool Store> inline void intoDry (float* dry, __m128 x) noexcept
{
    _mm_storeu_ps (dry, Store ? x : _mm_add_ps (_mm_loadu_ps (dry), x));
}

#if TISKALON_STRIP_WIDE
#define TISKALON_STRIP_AVX2 __attribute__ ((target ("avx2")))

/** intoDry for eight frames. */
template <bool Store> TISKALON_STRIP_AVX2 inline void intoDryWide (float* dry, __m256 x) noexcept
{
    _mm256_storeu_ps (dry, Store ? x : _mm256_add_ps (_mm256_loadu_ps (dry), x));
}

/** The frames of mixWithPeak in groups of eight, with AVX2: the same products and sums per
    lane (no fused multiply-add). Returns the frames done (a multiple of 8) and raises peak
    to the largest |x g| among them. */
template <bool KeepBus, bool Store>
TISKALON_STRIP_AVX2 int mixWithPeakWide (float* left, float* right, float* dryLeft, float* dryRight, int n,
                                         float gainLeft, float gainRight, float& peak) noexcept
{
    const __m256 gl = _mm256_set1_ps (gainLeft), gr = _mm256_set1_ps (gainRight);
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    __m256 p = _mm256_setzero_ps ();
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
        intoDryWide<Store> (dryLeft + i, l);
        intoDryWide<Store> (dryRight + i, r);
        p = _mm256_max_ps (_mm256_and_ps (l, magnitude), p);
        p = _mm256_max_ps (_mm256_and_ps (r, magnitude), p);
    }
    const __m128 half = _mm_max_ps (_mm256_castps256_ps128 (p), _mm256_extractf128_ps (p, 1));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, half);
    peak = std::max (peak, std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3])));
    return i;
}

/** dry += bus (or dry = bus with Store) in groups of eight; returns the frames done. */
template <bool Store>
TISKALON_STRIP_AVX2 int addIntoDryWide (const float* left, const float* right, float* dryLeft, float* dryRight,
                                        int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 l = _mm256_loadu_ps (left + i), r = _mm256_loadu_ps (right + i);
        intoDryWide<Store> (dryLeft + i, l);
        intoDryWide<Store> (dryRight + i, r);
    }
    return i;
}
#endif

/** scaleWithPeak of both channels of a strip at its settled gains, with the scaled frames
    added into the dry mix in the same pass: dry += x g, the same sums as scaling the bus
    and adding it afterwards; with Store (the first strip into the dry mix) dry = x g,
    which differs from 0 + x g only for -0, and the mix adds the reverb return (or 0) to
    the dry mix, which turns that into +0 as well (the framework's reverb never returns
    -0: its sums start from +0 and its all-pass outputs are differences of values that are
    never -0). The scaled frames are stored back into
    the bus only with KeepBus (the reverb send reads them). With wide (AVX2 present) groups
    of eight go first; the same values. Returns max (peak, largest |x g| of both). */
template <bool KeepBus, bool Store>
float mixWithPeak (float* left, float* right, float* dryLeft, float* dryRight, int n, float gainLeft,
                   float gainRight, float peak, bool wide) noexcept
{
    int i = 0;
    float result = peak;
#if TISKALON_STRIP_WIDE
    if (wide)
    {
        i = mixWithPeakWide<KeepBus, Store> (left, right, dryLeft, dryRight, n, gainLeft, gainRight, result);
        if (i == n)
            return result; // all in groups of eight: nothing is left for the loops below
    }
#else
    (void) wide;
#endif
    const __m128 gl = _mm_set1_ps (gainLeft), gr = _mm_set1_ps (gainRight);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 p = _mm_set1_ps (result);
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
        p = _mm_max_ps (_mm_and_ps (l, magnitude), p);
        p = _mm_max_ps (_mm_and_ps (r, magnitude), p);
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, p);
    result = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (; i < n; ++i)
    {
        const float l = left[i] * gainLeft, r = right[i] * gainRight;
        if constexpr (KeepBus)
        {
            left[i] = l;
            right[i] = r;
        }
        dryLeft[i] = Store ? l : dryLeft[i] + l;
        dryRight[i] = Store ? r : dryRight[i] + r;
        result = std::max (result, std::max (std::abs (l), std::abs (r)));
    }
    return result;
}

/** dry += bus over n frames, left and right; dry = bus with Store (see mixWithPeak). */
template <bool Store>
void addIntoDry (const float* left, const float* right, float* dryLeft, float* dryRight, int n, bool wide) noexcept
{
    int i = 0;
#if TISKALON_STRIP_WIDE
    if (wide)
        i = addIntoDryWide<Store> (left, right, dryLeft, dryRight, n);
#else
    (void) wide;
#endif
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
        intoDry<Store> (dryLeft + i, l);
        intoDry<Store> (dryRight + i, r);
    }
    for (; i < n; ++i)
    {
        dryLeft[i] = Store ? left[i] : dryLeft[i] + left[i];
        dryRight[i] = Store ? right[i] : dryRight[i] + right[i];
    }
}
} // namespace

bool ChannelStrip::isAtRest (const StripBlockSetup& setup, float c5) const noexcept
{
    // With empty filter states and envelope, a bus of zeros stays zeros through the
    // equaliser (b0 x 0 + 0) and the compressor (its envelope stays 0), the gains do not
    // move, and the peak does not grow: the strip's output and state are what they were.
    return stateEmpty && gainsHaveSettled (setup, c5);
}

void ChannelStrip::noteStateWithEmptyFilters () noexcept
{
    filtersEmpty = true;
    stateEmpty = state.envelope == 0.0f;
}

void ChannelStrip::noteState () noexcept
{
    bool empty = true;
    for (const auto& f : state.filters)
        empty &= f.z1 == 0.0f && f.z2 == 0.0f;
    filtersEmpty = empty;
    stateEmpty = empty && state.envelope == 0.0f;
}

unsigned processStrips (std::array<ChannelStrip, piece::count>& strips, float* const* left, float* const* right, int n,
                    const MixerBlockSetup& setup, const std::array<bool, piece::count>* hasInput,
                    std::array<bool, piece::count>* sounding, float* dryLeft, float* dryRight,
                    std::array<bool, piece::count>* settled) noexcept
{
    static_assert (piece::count % 2 == 0, "strips are equalised in pairs");
    if (n <= 0)
        return 0;

    const float c5 = setup.time.smooth;
    std::array<bool, piece::count> ownSettled;
    if (settled == nullptr)
    {
        for (size_t p = 0; p < strips.size (); ++p)
            ownSettled[p] = strips[p].gainsHaveSettled (setup.strips[p], c5);
        settled = &ownSettled;
    }
    auto& gainsSettled = *settled;

    // Strips awake, one bit a piece, and the pairs with at least one awake strip (the bit of
    // the pair's first piece): only those are visited below.
    unsigned awake = (1u << piece::count) - 1;
    if (setup.sleepWhenSilent && hasInput != nullptr)
        for (size_t p = 0; p < strips.size (); ++p)
            if (! (*hasInput)[p] && strips[p].stateIsEmpty () && gainsSettled[p])
                awake &= ~(1u << p);
    if (sounding != nullptr)
        for (size_t p = 0; p < strips.size (); ++p)
            (*sounding)[p] = (awake >> p & 1u) != 0;
    const unsigned awakePairs = (awake | awake >> 1) & 0x155u;
    static_assert (piece::count == 10, "the pair mask above has the bits of pieces 0, 2, 4, 6 and 8");
    const auto isAsleep = [awake] (size_t p) noexcept { return (awake >> p & 1u) == 0; };

    // Pairs whose equalisers did not run: their filter states are all zero (both asleep,
    // both transparent, or both bypassed and reset), which noteState need not test again.
    // A bypassed strip is reset, which makes its lanes exact pass-through filters.
    for (size_t p = 0; p < strips.size (); ++p)
        if (setup.strips[p].bypass)
            strips[p].clearState ();
    unsigned equalised = 0;
    for (auto bits = awakePairs; bits != 0; bits &= bits - 1)
    {
        const auto p = (size_t) __builtin_ctz (bits);
        auto& a = strips[p];
        auto& b = strips[p + 1];
        // Both equalisers transparent: running them would return the buses unchanged. (A
        // sleeping strip's bus holds zeros, so it may still run beside its partner.)
        if (setup.skipTransparent && a.isTransparent() && b.isTransparent())
            continue;
        if (!(setup.strips[p].bypass && setup.strips[p + 1].bypass))
        {
            equalisePair (a.state, b.state, left[p], right[p], left[p + 1], right[p + 1], n);
            equalised |= 1u << p;
        }
    }

    for (auto bits = awakePairs; bits != 0; bits &= bits - 1)
    {
        const auto p = (size_t) __builtin_ctz (bits);
        const auto &sa = setup.strips[p], &sb = setup.strips[p + 1];
        if (sa.bypass || !sa.compress || sb.bypass || !sb.compress || isAsleep (p) || isAsleep (p + 1))
        {
            if (! isAsleep (p))
                strips[p].applyDynamics (left[p], right[p], n, sa, setup.time);
            if (! isAsleep (p + 1))
                strips[p + 1].applyDynamics (left[p + 1], right[p + 1], n, sb, setup.time);
            continue;
        }

        auto &a = strips[p].state, &b = strips[p + 1].state;
        for (int done = 0; done < n; done += ChannelStrip::maxPass)
        {
            const int m = std::min (ChannelStrip::maxPass, n - done);
            float envelopeA[ChannelStrip::maxPass], envelopeB[ChannelStrip::maxPass];
            followEnvelopePair (a.envelope, b.envelope, left[p] + done, right[p] + done, left[p + 1] + done,
                                right[p + 1] + done, envelopeA, envelopeB, m, setup.time);
            compressBlock (left[p] + done, right[p] + done, envelopeA, m, sa);
            compressBlock (left[p + 1] + done, right[p + 1] + done, envelopeB, m, sb);
        }
    }

    // The first strip into the dry mix stores its frames, the others add theirs.
    bool dryWritten = false;
    const bool wide = setup.wideVectors && voicekernels::hasWideVectors ();
    for (auto bits = awakePairs; bits != 0; bits &= bits - 1)
    {
        const auto p = (size_t) __builtin_ctz (bits);
        auto &a = strips[p], &b = strips[p + 1];
        const auto &sa = setup.strips[p], &sb = setup.strips[p + 1];
        const bool aSettled = isAsleep (p) || (setup.skipTransparent && gainsSettled[p]);
        const bool bSettled = isAsleep (p + 1) || (setup.skipTransparent && gainsSettled[p + 1]);
        if (! (aSettled && bSettled))
        {
            applyGainsPair (a, b, sa, sb, c5, left[p], right[p], left[p + 1], right[p + 1], n);
            gainsSettled[p] = a.gainsHaveSettled (sa, c5);
            gainsSettled[p + 1] = b.gainsHaveSettled (sb, c5);
            if (dryLeft != nullptr)
                for (size_t q = p; q < p + 2; ++q)
                {
                    if (isAsleep (q))
                        continue;
                    if (dryWritten)
                        addIntoDry<false> (left[q], right[q], dryLeft, dryRight, n, wide);
                    else
                        addIntoDry<true> (left[q], right[q], dryLeft, dryRight, n, wide);
                    dryWritten = true;
                }
            continue;
        }

        // Settled gains are constants: one multiply per sample and the running peak, and
        // with a dry mix the sum in the same pass.
        for (size_t q = p; q < p + 2; ++q)
        {
            if (isAsleep (q))
                continue;
            auto& s = strips[q];
            if (dryLeft == nullptr)
            {
                const float peak = scaleWithPeak (left[q], n, s.smoothedLeft, s.blockPeak);
                s.blockPeak = scaleWithPeak (right[q], n, s.smoothedRight, peak);
                continue;
            }
            const bool keepBus = setup.strips[q].send != 0.0f;
            const auto mix = keepBus ? (dryWritten ? mixWithPeak<true, false> : mixWithPeak<true, true>)
                                     : (dryWritten ? mixWithPeak<false, false> : mixWithPeak<false, true>);
            s.blockPeak = mix (left[q], right[q], dryLeft, dryRight, n, s.smoothedLeft, s.smoothedRight, s.blockPeak,
                               wide);
            dryWritten = true;
        }
    }
    if (dryLeft != nullptr && ! dryWritten)
    {
        std::fill (dryLeft, dryLeft + n, 0.0f);
        std::fill (dryRight, dryRight + n, 0.0f);
    }

    // A sleeping strip's state did not change (its zeros through the filters beside a
    // partner stay zeros).
    for (auto bits = awake; bits != 0; bits &= bits - 1)
    {
        const auto p = (size_t) __builtin_ctz (bits);
        if ((equalised >> (p & ~size_t { 1 }) & 1u) == 0)
            strips[p].noteStateWithEmptyFilters ();
        else
            strips[p].noteState ();
    }
    return awake;
}
