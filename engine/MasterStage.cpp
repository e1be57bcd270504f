#include "engine/MasterStage.h"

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
