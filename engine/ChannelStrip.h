#pragma once

#include "engine/Biquad.h"
#include "engine/ChannelParams.h"
#include "engine/EngineOptions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/** What one strip needs for one audio block, taken from its ChannelParams once per block.
    Plain values only, so the frame loop never touches an atomic. */
struct StripBlockSetup
{
    float targetLeft = 0.0f, targetRight = 0.0f; // after mute, solo and pan
    double pitchRatio = 1.0;                     // playback-rate factor of the piece's voices
    float send = 0.0f;                           // reverb send
    float thresholdFactor = 1.0f;                // compressor threshold as a linear level
    float gainExponent = 0.0f;                   // 1 / ratio - 1
    bool bypass = false, compress = false;
    std::array<BiquadCoefficients, 3> bands; // low shelf, peak, high shelf

    /** The inputs the values above were last computed from: a block whose inputs are
        unchanged reuses the results, which are the same numbers. */
    struct Inputs
    {
        float value = std::numeric_limits<float>::quiet_NaN (), hz = 0.0f;
        double fs = 0.0;
    };
    std::array<Inputs, 3> bandInputs;
    /** Every parameter prepareStripEffects read last time, as bits, and the rate: the same
        bits again give the same set-up, which is then kept as it is. */
    std::array<std::uint32_t, 12> effectBits {};
    double effectRate = 0.0;
    bool effectsPrepared = false;
    /** Raised whenever bands is recomputed: a strip that took these bands at this count
        already holds them. */
    std::uint32_t bandsVersion = 1;
    double unbypassedPitchRatio = 1.0;
    float pitchInput = std::numeric_limits<float>::quiet_NaN ();
    float thresholdInput = std::numeric_limits<float>::quiet_NaN ();
};

/** One-pole factors shared by every strip and the limiter in a block. */
struct BlockTimeConstants
{
    float attack = 0.0f;  // compressor attack, 5 ms
    float release = 0.0f; // compressor and limiter release, 80 ms
    float smooth = 1.0f;  // gain smoothing step, 5 ms
};

/** The whole mixer's block set-up: ten strips, the time constants and the limiter switch. */
struct MixerBlockSetup
{
    std::array<StripBlockSetup, piece::count> strips;
    BlockTimeConstants time;
    double timeRate = 0.0; // the rate the time constants were computed for
    bool limiterOn = true;
};

/** Reads every channel's parameters once and fills the block set-up (sample rate fs).
    Without effects only the target gains (mute, solo, gain, pan), the time constants and
    the limiter switch are read: a caller that sets up the effects of the strips that will
    run, with prepareStripEffects, leaves the others as they were. */
void prepareMixerBlock (const std::array<ChannelParams, piece::count>& channels, const std::atomic<bool>& limiter,
                        double fs, MixerBlockSetup& out, bool withEffects = true) noexcept;

/** One channel's set-up: soloed is this channel's solo flag as read for the block,
    anySolo whether some piece is soloed. The gains and then the effects below. */
void prepareStripBlock (const ChannelParams& params, bool soloed, bool anySolo, double fs,
                        StripBlockSetup& out) noexcept;

/** The target gains after mute, solo and pan: all that decides whether a silent strip is at rest. */
void prepareStripGains (const ChannelParams& params, bool soloed, bool anySolo, StripBlockSetup& out) noexcept;

/** The part of prepareStripEffects after a change: every parameter as read (the ten values
    of prepareStripEffects' order as bits, then bypass and compress as 0 or 1). */
void takeStripEffects (const std::array<std::uint32_t, 12>& bits, double fs, StripBlockSetup& out) noexcept;

/** Bypass, compressor, send, pitch and the equaliser's coefficients (recomputed only when
    their inputs changed). */
inline void prepareStripEffects (const ChannelParams& params, double fs, StripBlockSetup& out) noexcept
{
    // Each parameter read once; when none changed, neither does anything computed from them.
    const bool bypass = params.bypass.load (), compress = params.compress.load ();
    const float values[10] = { params.reverb.load (), params.pitch.load (), params.threshold.load (),
                               params.ratio.load (),  params.low.load (),   params.mid.load (),
                               params.high.load (),   params.lowHz.load (), params.midHz.load (),
                               params.highHz.load () };
    std::array<std::uint32_t, 12> bits;
    std::memcpy (bits.data (), values, sizeof (values));
    bits[10] = bypass ? 1u : 0u;
    bits[11] = compress ? 1u : 0u;
    if (out.effectsPrepared && bits == out.effectBits && fs == out.effectRate)
        return;
    takeStripEffects (bits, fs, out);
}

BlockTimeConstants makeTimeConstants (double fs) noexcept;

/** The meters' fall over a block of n frames: exp (-n / (0.25 fs)), 250 ms. */
float meterFall (int n, double fs) noexcept;

/** Filter and compressor state of one strip, audio thread only. Filters are in the order
    left low, left peak, left high, right low, right peak, right high. */
struct ChannelStripState
{
    std::array<Biquad, 6> filters;
    float envelope = 0.0f;
    /** The coefficients of all six filters pass their input through (b0 = 1, numerator
        equal to denominator). They change only in ChannelStrip::beginBlock and reset, which
        keep this current, so the test on them runs once a block, not in every pass. */
    bool coefficientsPassThrough = true;
    /** The block set-up and its bandsVersion the coefficients were last taken from (none
        after a reset, which sets them to pass-through). */
    const StripBlockSetup* coefficientsOf = nullptr;
    std::uint32_t coefficientsVersion = 0;

    /** Every filter to pass-through with empty state, envelope 0. */
    void reset () noexcept { *this = ChannelStripState{}; }
};

/** One piece's channel strip: equaliser, compressor, smoothed gain and pan, block peak. */
class ChannelStrip
{
public:
    /** Device start: clean state, gains from 0 (so the sound fades in), no peak. */
    void reset () noexcept
    {
        clearState ();
        smoothedLeft = smoothedRight = 0.0f;
        blockPeak = 0.0f;
    }

    /** The state alone to its reset value (a bypassed strip): filters pass-through and empty. */
    void clearState () noexcept
    {
        state.reset ();
        stateEmpty = filtersEmpty = true;
    }

    /** Every filter of the equaliser is transparent (see Biquad::isTransparent), told by
        the coefficients and the filter states as last noted (noteState, clearState); a
        state that changed since without a note reads as not transparent. */
    bool isTransparent () const noexcept { return state.coefficientsPassThrough && filtersEmpty; }

    /** Takes the block's coefficients; filter states are kept. */
    void beginBlock (const StripBlockSetup& setup) noexcept
    {
        // The same bands as the last block's: the filters hold them already.
        if (state.coefficientsOf == &setup && state.coefficientsVersion == setup.bandsVersion)
            return;
        state.coefficientsOf = &setup;
        state.coefficientsVersion = setup.bandsVersion;
        for (int side = 0; side < 2; ++side)
            for (int band = 0; band < 3; ++band)
                state.filters[(size_t)(side * 3 + band)].c = setup.bands[(size_t)band];
        bool passThrough = true;
        for (const auto& c : setup.bands)
            passThrough &= c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2;
        state.coefficientsPassThrough = passThrough;
    }

    /** One frame of the piece's bus, in place. */
    inline void process (float& left, float& right, const StripBlockSetup& setup,
                         const BlockTimeConstants& time) noexcept
    {
        if (!setup.bypass)
        {
            auto& f = state.filters;
            left = f[2].process (f[1].process (f[0].process (left)));
            right = f[5].process (f[4].process (f[3].process (right)));

            if (setup.compress)
            {
                const float level = std::max (std::abs (left), std::abs (right));
                const float k = level > state.envelope ? time.attack : time.release;
                state.envelope = (1.0f - k) * level + k * state.envelope;

                if (state.envelope > setup.thresholdFactor)
                {
                    const float g = std::pow (state.envelope / setup.thresholdFactor, setup.gainExponent);
                    left *= g;
                    right *= g;
                }
            }
            else
            {
                state.envelope = 0.0f;
            }
        }
        else
        {
            // Switching the bypass off again starts from a clean state.
            state.reset ();
        }

        smoothedLeft += (setup.targetLeft - smoothedLeft) * time.smooth;
        smoothedRight += (setup.targetRight - smoothedRight) * time.smooth;
        left *= smoothedLeft;
        right *= smoothedRight;
        blockPeak = std::max (blockPeak, std::max (std::abs (left), std::abs (right)));
        noteState ();
    }

    /** n frames of the piece's bus, in place: the same result as process() frame by frame,
        with the state held in registers through the loop. */
    void processBlock (float* left, float* right, int n, const StripBlockSetup& setup,
                       const BlockTimeConstants& time) noexcept;

    /** The compressor of processBlock (after the equaliser), without the gains. */
    void applyDynamics (float* left, float* right, int n, const StripBlockSetup& setup,
                        const BlockTimeConstants& time) noexcept;

    /** The part of processBlock after the equaliser: compressor, smoothed gains, block peak. */
    void finishBlock (float* left, float* right, int n, const StripBlockSetup& setup,
                      const BlockTimeConstants& time) noexcept;

    /** True when the gain smoothing is at its fixed point for these targets: every frame
        of the block then multiplies by smoothedLeft and smoothedRight unchanged. */
    bool gainsHaveSettled (const StripBlockSetup& setup, float c5) const noexcept
    {
        // The smoothing step in float reaches a value it no longer changes (not always the
        // target itself); from there every frame multiplies by the same gain.
        return smoothedLeft + (setup.targetLeft - smoothedLeft) * c5 == smoothedLeft
               && smoothedRight + (setup.targetRight - smoothedRight) * c5 == smoothedRight;
    }

    /** True when a bus of zeros would leave the strip's output at zero and its state as
        it is: empty filter states and envelope, settled gains. */
    bool isAtRest (const StripBlockSetup& setup, float c5) const noexcept;

    /** The first half of isAtRest: empty filter states and envelope (as last noted). */
    bool stateIsEmpty () const noexcept { return stateEmpty; }

    /** Records whether the filter states and the envelope are all zero, for isAtRest; called
        after every change of the state (reset, and each pass of the strip). */
    void noteState () noexcept;

    /** noteState when the filter states are known to be all zero: only the envelope is tested. */
    void noteStateWithEmptyFilters () noexcept;

    /** Meter update once per block of n frames: peak hold with a 250 ms exponential fall.
        Clears the block peak for the next block. */
    void publishMeter (std::atomic<float>& meter, int n, double fs) noexcept;

    /** The same with the fall factor of the block, meterFall (n, fs), computed once for all strips. */
    void publishMeter (std::atomic<float>& meter, float fall) noexcept
    {
        meter.store (std::max (meter.load (std::memory_order_relaxed) * fall, blockPeak), std::memory_order_relaxed);
        blockPeak = 0.0f;
    }

    ChannelStripState state;
    static constexpr int maxPass = 256; // frames of envelope kept on the stack in processBlock
    float smoothedLeft = 0.0f, smoothedRight = 0.0f;
    float blockPeak = 0.0f;

private:
    bool stateEmpty = true;   // filter states and envelope were all zero at the last noteState or reset
    bool filtersEmpty = true; // filter states were all zero then
};

/** The buses of one pass of processStrips and what it writes besides them. */
struct StripPass
{
    float* const* left = nullptr; // the ten buses, left[p] and right[p], processed in place
    float* const* right = nullptr;
    int n = 0;
    /** Which buses got a voice in this pass; a strip without input that is at rest then
        sleeps: its bus (zeros) is left as it is, and the caller need not add it into the
        mix. Null: every strip runs. */
    const std::array<bool, piece::count>* hasInput = nullptr;
    /** The dry mix: overwritten with the sum of every sounding strip's output (added in
        piece order, the same sums as adding the processed buses one by one); the bus of a
        strip without reverb send then need not hold its processed frames. Null: none. */
    float* dryLeft = nullptr;
    float* dryRight = nullptr;
    /** ChannelStrip::gainsHaveSettled of every strip for this set-up (a caller that tests it
        anyway saves the repetition), kept current for the strips whose gains move here.
        Null: tested here. */
    std::array<bool, piece::count>* settled = nullptr;
};

/** All ten strips over one pass of their buses: the same samples as ChannelStrip::process
    frame by frame, with the equalisers of two strips computed side by side. With
    options.runEveryStage no strip sleeps and no transparent equaliser or settled gain is
    skipped. Returns the strips that ran (did not sleep), one bit a piece. */
unsigned processStrips (std::array<ChannelStrip, piece::count>& strips, const StripPass& pass,
                        const MixerBlockSetup& setup, const EngineOptions& options = {}) noexcept;
