#pragma once

/** Five coefficients of one second-order section, a0 normalised to 1. */
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

/** One second-order filter in transposed direct form II, single precision.
    The default state is pass-through (b0 = 1, everything else 0). */
struct Biquad
{
    BiquadCoefficients c;
    float z1 = 0.0f, z2 = 0.0f;

    inline float process (float x) noexcept
    {
        const float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    /** True when process() would return its input unchanged and keep its state empty:
        b0 = 1, numerator equal to denominator (a band at 0 dB is designed so) and both
        state words 0. Then y = x + 0 = x, and z1 = b1 x - a1 x + 0 and z2 = b2 x - a2 x are
        exactly 0 for any finite x (products rounded apart, no fused multiply-add), so such
        a filter can be skipped with the same result. */
    bool isTransparent() const noexcept
    {
        return c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2 && z1 == 0.0f && z2 == 0.0f;
    }

    /** Back to pass-through with empty state. */
    void reset () noexcept { *this = Biquad{}; }
};

/** Equaliser band designs after the Audio EQ Cookbook (bilinear transform, shelf slope 1,
    Q = 1/sqrt(2)). Computed in double precision, stored as floats. */
namespace eq
{
/** The frequency a band is actually designed at: 20 Hz at the least, 0.45 fs at the most. */
double clampFrequency (double hz, double sampleRate) noexcept;

BiquadCoefficients lowShelf (double gainDb, double hz, double sampleRate) noexcept;
BiquadCoefficients peak (double gainDb, double hz, double sampleRate) noexcept;
BiquadCoefficients highShelf (double gainDb, double hz, double sampleRate) noexcept;

/** |H(e^jw)| of a section at frequency hz (for tests and displays, not the audio path). */
double magnitudeAt (const BiquadCoefficients& c, double hz, double sampleRate) noexcept;

/** The gain in dB at hz of a strip's equaliser: low shelf, peak and high shelf in series,
    each designed as above, 20 log10 (max (|H|, 1e-9)). For the response display, so the
    picture comes from the very coefficients the strip runs; never on the audio path. */
double equaliserGainDb (double lowDb, double lowHz, double midDb, double midHz, double highDb, double highHz,
                        double hz, double sampleRate) noexcept;
} // namespace eq
