#include "engine/MasterStage.h"

#include <emmintrin.h>

namespace
{
__m128 magnitudeMask() noexcept { return _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)); }

/** The largest |x| over n frames of both channels (std::max order, so a NaN is ignored). */
float largestMagnitude (const float* left, const float* right, int n) noexcept
{
    const __m128 mask = magnitudeMask();
    __m128 m = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        m = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (left + i), mask), m);
        m = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (right + i), mask), m);
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, m);
    float result = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (; i < n; ++i)
        result = std::max (result, std::max (std::abs (left[i]), std::abs (right[i])));
    return result;
}

/** x = clamp (x g, -ceiling, ceiling) in place; returns the largest |x| after it. */
float scaleAndClip (float* x, int n, float g, float ceiling) noexcept
{
    const __m128 gain = _mm_set1_ps (g), hi = _mm_set1_ps (ceiling), lo = _mm_set1_ps (-ceiling);
    const __m128 mask = magnitudeMask();
    __m128 m = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // std::clamp (v, lo, hi): v < lo ? lo : (hi < v ? hi : v).
        const __m128 y = _mm_min_ps (hi, _mm_max_ps (lo, _mm_mul_ps (_mm_loadu_ps (x + i), gain)));
        _mm_storeu_ps (x + i, y);
        m = _mm_max_ps (_mm_and_ps (y, mask), m);
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, m);
    float result = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (; i < n; ++i)
    {
        x[i] = std::clamp (x[i] * g, -ceiling, ceiling);
        result = std::max (result, std::abs (x[i]));
    }
    return result;
}
} // namespace

bool MasterStage::processSteadyBlock (float* left, float* right, int n, bool limiterOn, float release,
                                      float& mixPeak, float& outputPeak) noexcept
{
    // The gain is tested before the frames are searched for their peak.
    return gainHolds (limiterOn, release)
           && applySteady (left, right, n, limiterOn, largestMagnitude (left, right, n), mixPeak, outputPeak);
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
    // a NaN stays the same NaN), and the output's peak is the mix's. (Over whole groups of
    // four only: the frame-wise tail of the peak search passes over the right channel of a
    // frame whose left one is NaN, which the clip's would not.)
    if (gain == 1.0f && peak <= ceiling && n % 4 == 0)
    {
        outputPeak = std::max (outputPeak, peak);
        return true;
    }
    const float outLeft = scaleAndClip (left, n, gain, ceiling);
    outputPeak = std::max (outputPeak, std::max (outLeft, scaleAndClip (right, n, gain, ceiling)));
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
