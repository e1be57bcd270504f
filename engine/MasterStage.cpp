#include "engine/MasterStage.h"

bool MasterStage::processSteadyBlock (float* left, float* right, int n, bool limiterOn, float release,
                                      float& mixPeak, float& outputPeak) noexcept
{
    // The gain is tested before the frames are searched for their peak.
    return gainHolds (limiterOn, release)
           && applySteady (left, right, n, limiterOn, kernels->largestMagnitude (left, right, n), mixPeak, outputPeak);
}

bool MasterStage::processSteadyBlock (float* left, float* right, int n, bool limiterOn, float release, float peak,
                                      float& mixPeak, float& outputPeak) noexcept
{
    return gainHolds (limiterOn, release) && applySteady (left, right, n, limiterOn, peak, mixPeak, outputPeak);
}

bool MasterStage::applySteady (float* left, float* right, int n, bool limiterOn, float peak, float& mixPeak,
                               float& outputPeak) noexcept
{
    if (limiterOn && peak > ceiling)
        return false;

    if (! limiterOn)
        gain = 1.0f;
    mixPeak = std::max (mixPeak, peak);
    // At unity gain with nothing above the ceiling the clip changes no value (x 1 is exact,
    // a NaN stays the same NaN), and the output's peak is the mix's (both leave NaNs out).
    if (gain == 1.0f && peak <= ceiling)
    {
        outputPeak = std::max (outputPeak, peak);
        return true;
    }
    const float outLeft = kernels->scaleAndClip (left, n, gain, ceiling);
    outputPeak = std::max (outputPeak, std::max (outLeft, kernels->scaleAndClip (right, n, gain, ceiling)));
    return true;
}

namespace drumreverb
{
juce::Reverb::Parameters parameters () noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = 0.45f;
    p.damping = 0.5f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

void prepare (juce::Reverb& reverb, double sampleRate)
{
    reverb.setParameters (parameters ());
    reverb.setSampleRate (sampleRate);
    reverb.reset ();
}
} // namespace drumreverb
