#pragma once

#include "engine/dsp/Kernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/** The final stage of the mix: a peak limiter (instant attack, one-pole release) and a
    hard clip, both at 0.95. Audio thread only. */
class MasterStage
{
public:
    static constexpr float ceiling = 0.95f;

    /** Device start: unity gain; the steady blocks run on the kernels of table. */
    void reset (const dsp::Kernels& table = dsp::kernels()) noexcept
    {
        gain = 1.0f;
        kernels = &table;
    }

    /** Limits and clips one frame in place; release is the per-frame one-pole factor.
        Returns the frame's peak before limiting (the mix level the statistics see). */
    inline float process (float& left, float& right, bool limiterOn, float release) noexcept
    {
        const float p = std::max (std::abs (left), std::abs (right));
        const float target = p > ceiling ? ceiling / p : 1.0f;

        if (limiterOn)
            gain = std::min (release * gain + (1.0f - release), target);
        else
            gain = 1.0f;

        left = std::clamp (left * gain, -ceiling, ceiling);
        right = std::clamp (right * gain, -ceiling, ceiling);
        return p;
    }

    /** n frames of process() at once, when that is the same as a constant gain: with the
        limiter off (gain 1), or on with the gain at the fixed point of its release and no
        frame above the ceiling. Then limits and clips in place, raises mixPeak (the largest
        frame peak before limiting) and outputPeak (after), and returns true; otherwise
        changes nothing and returns false. */
    bool processSteadyBlock (float* left, float* right, int n, bool limiterOn, float release, float& mixPeak,
                             float& outputPeak) noexcept;

    /** The same for a caller that measured peak, the largest |x| over the n frames of both
        channels (NaNs left out), as the frames were made. */
    bool processSteadyBlock (float* left, float* right, int n, bool limiterOn, float release, float peak,
                             float& mixPeak, float& outputPeak) noexcept;

    /** For frames of silence: true when process() would give zeros and keep its state (the
        limiter's gain at the fixed point of its release, or the limiter off, which sets the
        gain to 1 here as process() would); otherwise changes nothing and returns false. */
    bool passesSilence (bool limiterOn, float release) noexcept
    {
        if (limiterOn)
            return gainHolds (limiterOn, release);
        gain = 1.0f;
        return true;
    }

    float getGain () const noexcept { return gain; }

private:
    /** The limiter off, or its gain at the fixed point of its release. With the limiter on,
        a frame at or below the ceiling has target 1, so the gain moves to
        min (release g + (1 - release), 1): at the fixed point of that step it stays g. */
    bool gainHolds (bool limiterOn, float release) const noexcept
    {
        return ! limiterOn || release * gain + (1.0f - release) == gain;
    }
    /** processSteadyBlock once gainHolds: false only when a frame is above the ceiling. */
    bool applySteady (float* left, float* right, int n, bool limiterOn, float peak, float& mixPeak,
                      float& outputPeak) noexcept;

    float gain = 1.0f;
    const dsp::Kernels* kernels = &dsp::kernels();
};

/** The shared reverb: a fixed room, wet signal only. */
namespace drumreverb
{
/** Room size 0.45, damping 0.5, wet 1, dry 0, width 1, no freeze. */
juce::Reverb::Parameters parameters () noexcept;

/** Device start (not on the audio thread: resizing the delay lines allocates).
    The parameters are set before the rate because setting the rate jumps the reverb's
    internal smoothing to its targets; the other order would ramp the dry level down
    from the framework default over the first 10 ms and let dry signal through. */
void prepare (juce::Reverb& reverb, double sampleRate);

/** One stereo frame of the summed sends, in place. */
inline void processFrame (juce::Reverb& reverb, float& left, float& right) noexcept
{
    reverb.processStereo (&left, &right, 1);
}
} // namespace drumreverb
