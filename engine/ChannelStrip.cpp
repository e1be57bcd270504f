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
