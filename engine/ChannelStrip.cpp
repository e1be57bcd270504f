#include "engine/ChannelStrip.h"

#include <algorithm>
#include <cstring>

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
        dsp::equaliseStrip (state.filters.data(), left, right, n);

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
void applyGainsPair (const dsp::Kernels& k, ChannelStrip& a, ChannelStrip& b, const StripBlockSetup& sa,
                     const StripBlockSetup& sb, float c5, float* aLeft, float* aRight, float* bLeft,
                     float* bRight, int n) noexcept
{
    dsp::GainLanes lanes { { a.smoothedLeft, a.smoothedRight, b.smoothedLeft, b.smoothedRight },
                           { sa.targetLeft, sa.targetRight, sb.targetLeft, sb.targetRight },
                           { a.blockPeak, a.blockPeak, b.blockPeak, b.blockPeak } };
    k.applyGainsPair (lanes, c5, aLeft, aRight, bLeft, bRight, n);
    a.smoothedLeft = lanes.gain[0];
    a.smoothedRight = lanes.gain[1];
    b.smoothedLeft = lanes.gain[2];
    b.smoothedRight = lanes.gain[3];
    a.blockPeak = std::max (lanes.peak[0], lanes.peak[1]);
    b.blockPeak = std::max (lanes.peak[2], lanes.peak[3]);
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

namespace
{
using Strips = std::array<ChannelStrip, piece::count>;

/** One bit a piece: whether strip p is in the set. */
inline bool has (unsigned set, size_t p) noexcept { return (set >> p & 1u) != 0; }

/** The equalisers of the pairs with an awake strip (the bits of their first pieces); returns
    the pairs whose equalisers ran. A bypassed strip is reset first, which makes its lanes
    exact pass-through filters. */
unsigned equalisePairs (Strips& strips, const StripPass& pass, const MixerBlockSetup& setup, unsigned awakePairs,
                        bool shortcuts, const dsp::Kernels& k) noexcept
{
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
        if (shortcuts && a.isTransparent() && b.isTransparent())
            continue;
        if (!(setup.strips[p].bypass && setup.strips[p + 1].bypass))
        {
            k.equalisePair (a.state.filters.data(), b.state.filters.data(), pass.left[p], pass.right[p],
                            pass.left[p + 1], pass.right[p + 1], pass.n);
            equalised |= 1u << p;
        }
    }
    return equalised;
}

/** The compressors of the awake strips, two side by side where both compress. */
void compressPairs (Strips& strips, const StripPass& pass, const MixerBlockSetup& setup, unsigned awake,
                    unsigned awakePairs) noexcept
{
    float* const* const left = pass.left;
    float* const* const right = pass.right;
    const int n = pass.n;
    for (auto bits = awakePairs; bits != 0; bits &= bits - 1)
    {
        const auto p = (size_t) __builtin_ctz (bits);
        const auto &sa = setup.strips[p], &sb = setup.strips[p + 1];
        if (sa.bypass || !sa.compress || sb.bypass || !sb.compress || ! has (awake, p) || ! has (awake, p + 1))
        {
            if (has (awake, p))
                strips[p].applyDynamics (left[p], right[p], n, sa, setup.time);
            if (has (awake, p + 1))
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
}

/** The smoothed gains and block peaks of the awake strips, and with a dry mix their sum.
    The first strip into the dry mix stores its frames, the others add theirs. The bus of a
    strip mixed at settled gains keeps its processed frames only when it sends to the reverb
    (the send reads them). A stored first strip gives dry = x g instead of 0 + x g, which
    differs only for -0; the mix adds the reverb return (or 0) to the dry mix, which turns
    that into +0 as well (the framework's reverb never returns -0: its sums start from +0
    and its all-pass outputs are differences of values that are never -0). */
void applyGainsAndMix (Strips& strips, const StripPass& pass, const MixerBlockSetup& setup, unsigned awake,
                       unsigned awakePairs, bool shortcuts, std::array<bool, piece::count>& gainsSettled,
                       const dsp::Kernels& k) noexcept
{
    float* const* const left = pass.left;
    float* const* const right = pass.right;
    float* const dryLeft = pass.dryLeft;
    float* const dryRight = pass.dryRight;
    const int n = pass.n;
    const float c5 = setup.time.smooth;
    bool dryWritten = false;
    for (auto bits = awakePairs; bits != 0; bits &= bits - 1)
    {
        const auto p = (size_t) __builtin_ctz (bits);
        auto &a = strips[p], &b = strips[p + 1];
        const auto &sa = setup.strips[p], &sb = setup.strips[p + 1];
        const bool aSettled = ! has (awake, p) || (shortcuts && gainsSettled[p]);
        const bool bSettled = ! has (awake, p + 1) || (shortcuts && gainsSettled[p + 1]);
        if (! (aSettled && bSettled))
        {
            applyGainsPair (k, a, b, sa, sb, c5, left[p], right[p], left[p + 1], right[p + 1], n);
            gainsSettled[p] = a.gainsHaveSettled (sa, c5);
            gainsSettled[p + 1] = b.gainsHaveSettled (sb, c5);
            if (dryLeft != nullptr)
                for (size_t q = p; q < p + 2; ++q)
                {
                    if (! has (awake, q))
                        continue;
                    k.addIntoDry[! dryWritten](left[q], right[q], dryLeft, dryRight, n);
                    dryWritten = true;
                }
            continue;
        }

        // Settled gains are constants: one multiply per sample and the running peak, and
        // with a dry mix the sum in the same pass.
        for (size_t q = p; q < p + 2; ++q)
        {
            if (! has (awake, q))
                continue;
            auto& s = strips[q];
            if (dryLeft == nullptr)
            {
                const float peak = k.scaleWithPeak (left[q], n, s.smoothedLeft, s.blockPeak);
                s.blockPeak = k.scaleWithPeak (right[q], n, s.smoothedRight, peak);
                continue;
            }
            const bool keepBus = setup.strips[q].send != 0.0f;
            s.blockPeak = k.mixWithPeak[keepBus][! dryWritten](left[q], right[q], dryLeft, dryRight, n, s.smoothedLeft,
                                                               s.smoothedRight, s.blockPeak);
            dryWritten = true;
        }
    }
    if (dryLeft != nullptr && ! dryWritten)
        k.clearPair (dryLeft, dryRight, n);
}
} // namespace

unsigned processStrips (Strips& strips, const StripPass& pass, const MixerBlockSetup& setup,
                        const EngineOptions& options) noexcept
{
    static_assert (piece::count % 2 == 0, "strips are equalised in pairs");
    if (pass.n <= 0)
        return 0;
    const auto& k = options.kernelTable();
    const bool shortcuts = ! options.runEveryStage;

    std::array<bool, piece::count> ownSettled;
    if (pass.settled == nullptr)
        for (size_t p = 0; p < strips.size (); ++p)
            ownSettled[p] = strips[p].gainsHaveSettled (setup.strips[p], setup.time.smooth);
    auto& gainsSettled = pass.settled != nullptr ? *pass.settled : ownSettled;

    // Strips awake, one bit a piece, and the pairs with at least one awake strip (the bit of
    // the pair's first piece): only those are visited.
    unsigned awake = (1u << piece::count) - 1;
    if (shortcuts && pass.hasInput != nullptr)
        for (size_t p = 0; p < strips.size (); ++p)
            if (! (*pass.hasInput)[p] && strips[p].stateIsEmpty () && gainsSettled[p])
                awake &= ~(1u << p);
    const unsigned awakePairs = (awake | awake >> 1) & 0x155u;
    static_assert (piece::count == 10, "the pair mask above has the bits of pieces 0, 2, 4, 6 and 8");

    const unsigned equalised = equalisePairs (strips, pass, setup, awakePairs, shortcuts, k);
    compressPairs (strips, pass, setup, awake, awakePairs);
    applyGainsAndMix (strips, pass, setup, awake, awakePairs, shortcuts, gainsSettled, k);

    // Pairs whose equalisers did not run have filter states all zero (both asleep, both
    // transparent, or both bypassed and reset), which noteState need not test again. A
    // sleeping strip's state did not change (its zeros through the filters beside a partner
    // stay zeros).
    for (auto bits = awake; bits != 0; bits &= bits - 1)
    {
        const auto p = (size_t) __builtin_ctz (bits);
        if (! has (equalised, p & ~size_t { 1 }))
            strips[p].noteStateWithEmptyFilters ();
        else
            strips[p].noteState ();
    }
    return awake;
}
