#include "engine/ChannelStrip.h"

#include <algorithm>

void prepareStripBlock (const ChannelParams& params, bool soloed, bool anySolo, double fs,
                        StripBlockSetup& out) noexcept
{
    const bool audible = !params.mute.load () && (!anySolo || soloed);
    const float g = audible ? params.gain.load () : 0.0f;
    const float pan = params.pan.load ();
    out.targetLeft = std::min (1.0f - pan, 1.0f) * g;
    out.targetRight = std::min (1.0f + pan, 1.0f) * g;

    out.bypass = params.bypass.load ();
    out.compress = params.compress.load ();
    out.send = out.bypass ? 0.0f : params.reverb.load ();

    const float pitch = params.pitch.load ();
    if (!(pitch == out.pitchInput))
    {
        out.pitchInput = pitch;
        out.unbypassedPitchRatio = std::pow (2.0, (double)pitch / 12.0);
    }
    out.pitchRatio = out.bypass ? 1.0 : out.unbypassedPitchRatio;

    const float threshold = params.threshold.load ();
    if (!(threshold == out.thresholdInput))
    {
        out.thresholdInput = threshold;
        out.thresholdFactor = (float)std::pow (10.0, (double)threshold / 20.0);
    }

    // Writers keep the ratio in 1..10; below 1 (or not a number) it would turn the
    // compressor into an expander without bound, so it is treated as 1:1.
    const float ratio = params.ratio.load ();
    out.gainExponent = ratio >= 1.0f ? 1.0f / ratio - 1.0f : 0.0f;

    using Design = BiquadCoefficients (*) (double, double, double) noexcept;
    const Design designs[3] = {eq::lowShelf, eq::peak, eq::highShelf};
    const float gains[3] = {params.low.load (), params.mid.load (), params.high.load ()};
    const float freqs[3] = {params.lowHz.load (), params.midHz.load (), params.highHz.load ()};
    for (size_t b = 0; b < 3; ++b)
    {
        auto& in = out.bandInputs[b];
        if (!(gains[b] == in.value && freqs[b] == in.hz && fs == in.fs))
        {
            in = {gains[b], freqs[b], fs};
            out.bands[b] = designs[b](gains[b], freqs[b], fs);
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
                        double fs, MixerBlockSetup& out) noexcept
{
    // Each solo flag is read once, so the decision is consistent within the block.
    std::array<bool, piece::count> soloed{};
    bool anySolo = false;
    for (size_t p = 0; p < channels.size (); ++p)
        anySolo |= soloed[p] = channels[p].solo.load ();

    for (size_t p = 0; p < channels.size (); ++p)
        prepareStripBlock (channels[p], soloed[p], anySolo, fs, out.strips[p]);

    out.time = makeTimeConstants (fs);
    out.limiterOn = limiter.load ();
}

void ChannelStrip::publishMeter (std::atomic<float>& meter, int n, double fs) noexcept
{
    const float fall = (float)std::exp (-(double)n / (0.25 * fs));
    meter.store (std::max (meter.load (std::memory_order_relaxed) * fall, blockPeak), std::memory_order_relaxed);
    blockPeak = 0.0f;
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

/** One band of four channels side by side: the left and right filters of two strips.
    Written as plain four-lane loops, which the compiler turns into vector arithmetic;
    each lane does exactly the scalar filter's operations. */
struct FourLaneBiquad
{
    float b0[4], b1[4], b2[4], a1[4], a2[4], z1[4], z2[4];

    void load (int lane, const Biquad& f) noexcept
    {
        b0[lane] = f.c.b0;
        b1[lane] = f.c.b1;
        b2[lane] = f.c.b2;
        a1[lane] = f.c.a1;
        a2[lane] = f.c.a2;
        z1[lane] = f.z1;
        z2[lane] = f.z2;
    }

    void store (int lane, Biquad& f) const noexcept
    {
        f.z1 = z1[lane];
        f.z2 = z2[lane];
    }

    inline void process (float* x) noexcept
    {
        float y[4];
        for (int k = 0; k < 4; ++k)
        {
            y[k] = b0[k] * x[k] + z1[k];
            z1[k] = b1[k] * x[k] - a1[k] * y[k] + z2[k];
            z2[k] = b2[k] * x[k] - a2[k] * y[k];
        }
        for (int k = 0; k < 4; ++k)
            x[k] = y[k];
    }
};

/** The equalisers of two strips at once (lanes: a left, a right, b left, b right). */
void equalisePair (ChannelStripState& a, ChannelStripState& b, float* aLeft, float* aRight, float* bLeft, float* bRight,
                   int n) noexcept
{
    FourLaneBiquad band[3];
    for (int j = 0; j < 3; ++j)
    {
        band[j].load (0, a.filters[(size_t)j]);
        band[j].load (1, a.filters[(size_t)j + 3]);
        band[j].load (2, b.filters[(size_t)j]);
        band[j].load (3, b.filters[(size_t)j + 3]);
    }

    for (int i = 0; i < n; ++i)
    {
        float x[4] = {aLeft[i], aRight[i], bLeft[i], bRight[i]};
        band[0].process (x);
        band[1].process (x);
        band[2].process (x);
        aLeft[i] = x[0];
        aRight[i] = x[1];
        bLeft[i] = x[2];
        bRight[i] = x[3];
    }

    for (int j = 0; j < 3; ++j)
    {
        band[j].store (0, a.filters[(size_t)j]);
        band[j].store (1, a.filters[(size_t)j + 3]);
        band[j].store (2, b.filters[(size_t)j]);
        band[j].store (3, b.filters[(size_t)j + 3]);
    }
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
}

namespace
{
/** Smoothed gains and block peaks of two strips side by side, as four lanes. */
void applyGainsPair (ChannelStrip& a, ChannelStrip& b, const StripBlockSetup& sa, const StripBlockSetup& sb, float c5,
                     float* aLeft, float* aRight, float* bLeft, float* bRight, int n) noexcept
{
    float g[4] = {a.smoothedLeft, a.smoothedRight, b.smoothedLeft, b.smoothedRight};
    const float t[4] = {sa.targetLeft, sa.targetRight, sb.targetLeft, sb.targetRight};
    float peak[4] = {a.blockPeak, a.blockPeak, b.blockPeak, b.blockPeak};

    for (int i = 0; i < n; ++i)
    {
        float x[4] = {aLeft[i], aRight[i], bLeft[i], bRight[i]};
        for (int k = 0; k < 4; ++k)
        {
            g[k] += (t[k] - g[k]) * c5;
            x[k] *= g[k];
            peak[k] = std::max (peak[k], std::abs (x[k]));
        }
        aLeft[i] = x[0];
        aRight[i] = x[1];
        bLeft[i] = x[2];
        bRight[i] = x[3];
    }

    a.smoothedLeft = g[0];
    a.smoothedRight = g[1];
    b.smoothedLeft = g[2];
    b.smoothedRight = g[3];
    a.blockPeak = std::max (peak[0], peak[1]);
    b.blockPeak = std::max (peak[2], peak[3]);
}
} // namespace

void processStrips (std::array<ChannelStrip, piece::count>& strips, float* const* left, float* const* right, int n,
                    const MixerBlockSetup& setup) noexcept
{
    static_assert (piece::count % 2 == 0, "strips are equalised in pairs");
    if (n <= 0)
        return;

    for (size_t p = 0; p < strips.size (); p += 2)
    {
        auto& a = strips[p];
        auto& b = strips[p + 1];
        const bool aBypass = setup.strips[p].bypass, bBypass = setup.strips[p + 1].bypass;

        // A bypassed strip is reset, which makes its lanes exact pass-through filters.
        if (aBypass)
            a.state.reset ();
        if (bBypass)
            b.state.reset ();
        // Both equalisers transparent: running them would return the buses unchanged.
        if (setup.skipTransparent && a.state.isTransparent() && b.state.isTransparent())
            continue;
        if (!(aBypass && bBypass))
            equalisePair (a.state, b.state, left[p], right[p], left[p + 1], right[p + 1], n);
    }

    for (size_t p = 0; p < strips.size (); p += 2)
    {
        const auto &sa = setup.strips[p], &sb = setup.strips[p + 1];
        if (sa.bypass || !sa.compress || sb.bypass || !sb.compress)
        {
            strips[p].applyDynamics (left[p], right[p], n, sa, setup.time);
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

    for (size_t p = 0; p < strips.size (); p += 2)
        applyGainsPair (strips[p], strips[p + 1], setup.strips[p], setup.strips[p + 1], setup.time.smooth, left[p],
                        right[p], left[p + 1], right[p + 1], n);
}
