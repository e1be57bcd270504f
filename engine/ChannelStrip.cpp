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
    out.pitchRatio = out.bypass ? 1.0 : std::pow (2.0, (double)params.pitch.load () / 12.0);
    out.send = out.bypass ? 0.0f : params.reverb.load ();
    out.thresholdFactor = (float)std::pow (10.0, (double)params.threshold.load () / 20.0);

    // Writers keep the ratio in 1..10; below 1 (or not a number) it would turn the
    // compressor into an expander without bound, so it is treated as 1:1.
    const float ratio = params.ratio.load ();
    out.gainExponent = ratio >= 1.0f ? 1.0f / ratio - 1.0f : 0.0f;

    out.bands[0] = eq::lowShelf (params.low.load (), params.lowHz.load (), fs);
    out.bands[1] = eq::peak (params.mid.load (), params.midHz.load (), fs);
    out.bands[2] = eq::highShelf (params.high.load (), params.highHz.load (), fs);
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

/** The equaliser over n frames; with Compress also the envelope follower, whose value
    after each frame goes to envelope[] for the gain pass. */
template <bool Compress>
void filterBlock (ChannelStripState& state, float* left, float* right, float* envelope, int n,
                  const BlockTimeConstants& time) noexcept
{
    auto& f = state.filters;
    LocalBiquad l0 (f[0]), l1 (f[1]), l2 (f[2]), r0 (f[3]), r1 (f[4]), r2 (f[5]);
    float env = state.envelope;
    const float attack = time.attack, release = time.release;

    for (int i = 0; i < n; ++i)
    {
        const float l = l2.process (l1.process (l0.process (left[i])));
        const float r = r2.process (r1.process (r0.process (right[i])));
        left[i] = l;
        right[i] = r;

        if constexpr (Compress)
        {
            const float level = std::max (std::abs (l), std::abs (r));
            const float k = level > env ? attack : release;
            env = (1.0f - k) * level + k * env;
            envelope[i] = env;
        }
    }

    l0.storeState (f[0]);
    l1.storeState (f[1]);
    l2.storeState (f[2]);
    r0.storeState (f[3]);
    r1.storeState (f[4]);
    r2.storeState (f[5]);
    state.envelope = Compress ? env : 0.0f;
    (void)attack, (void)release, (void)envelope;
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
    {
        state.reset (); // the signal passes unchanged
    }
    else if (setup.compress)
    {
        for (int done = 0; done < n; done += maxPass)
        {
            const int m = std::min (maxPass, n - done);
            float envelope[maxPass];
            filterBlock<true> (state, left + done, right + done, envelope, m, time);
            compressBlock (left + done, right + done, envelope, m, setup);
        }
    }
    else
    {
        filterBlock<false> (state, left, right, nullptr, n, time);
    }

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
