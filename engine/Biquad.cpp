/*
 * Turns equaliser settings (gain in dB, frequency, sample rate) into filter coefficients and
 * computes the response those coefficients give. Each band design clamps its frequency, derives
 * shared terms from it, fills in its own formula and divides through by a0. The response functions
 * evaluate the finished float coefficients, so they include the rounding of the stored values.
 * Nothing here keeps state between calls.
 */
#include "engine/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace eq
{
namespace
{
constexpr double pi = 3.14159265358979323846;

struct BandTerms
{
    double A, c, s, alpha;
};

BandTerms bandTerms (double gainDb, double hz, double sampleRate) noexcept
{
    const double f = clampFrequency (hz, sampleRate);
    const double w0 = 2.0 * pi * f / sampleRate;
    const double s = std::sin (w0);
    // A is the square root of the linear gain, hence 40 and not 20: +12 dB gives A = 1.995, and
    // the peak reaches A * A = 3.98 at its centre.
    return {std::pow (10.0, gainDb / 40.0), std::cos (w0), s, s / std::sqrt (2.0)};
}

BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // Dividing before rounding to float keeps a 0 dB band exact: A = 1 makes numerator and
    // denominator equal, so b0 is 1, b1 == a1 and b2 == a2, as Biquad::isTransparent requires.
    return {(float)(b0 / a0), (float)(b1 / a0), (float)(b2 / a0), (float)(a1 / a0), (float)(a2 / a0)};
}
} // namespace

double clampFrequency (double hz, double sampleRate) noexcept
{
    if (hz < 20.0)
        return 20.0;
    // At 48000 Hz the ceiling is 21600 Hz, which keeps w0 below pi.
    return std::min (hz, 0.45 * sampleRate);
}

BiquadCoefficients lowShelf (double gainDb, double hz, double sampleRate) noexcept
{
    const auto t = bandTerms (gainDb, hz, sampleRate);
    const double A = t.A, c = t.c, alpha = t.alpha;
    const double k = 2.0 * std::sqrt (A) * alpha;
    return normalised (A * ((A + 1) - (A - 1) * c + k), 2 * A * ((A - 1) - (A + 1) * c),
                       A * ((A + 1) - (A - 1) * c - k), (A + 1) + (A - 1) * c + k, -2 * ((A - 1) + (A + 1) * c),
                       (A + 1) + (A - 1) * c - k);
}

BiquadCoefficients peak (double gainDb, double hz, double sampleRate) noexcept
{
    const auto t = bandTerms (gainDb, hz, sampleRate);
    const double A = t.A, c = t.c, alpha = t.alpha;
    return normalised (1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

BiquadCoefficients highShelf (double gainDb, double hz, double sampleRate) noexcept
{
    const auto t = bandTerms (gainDb, hz, sampleRate);
    const double A = t.A, c = t.c, alpha = t.alpha;
    const double k = 2.0 * std::sqrt (A) * alpha;
    return normalised (A * ((A + 1) + (A - 1) * c + k), -2 * A * ((A - 1) + (A + 1) * c),
                       A * ((A + 1) + (A - 1) * c - k), (A + 1) - (A - 1) * c + k, 2 * ((A - 1) - (A + 1) * c),
                       (A + 1) - (A - 1) * c - k);
}

double magnitudeAt (const BiquadCoefficients& c, double hz, double sampleRate) noexcept
{
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate); // z^-1
    const auto z2 = z1 * z1;
    const auto num = (double)c.b0 + (double)c.b1 * z1 + (double)c.b2 * z2;
    const auto den = 1.0 + (double)c.a1 * z1 + (double)c.a2 * z2;
    return std::abs (num / den);
}

double equaliserGainDb (double lowDb, double lowHz, double midDb, double midHz, double highDb, double highHz,
                        double hz, double sampleRate) noexcept
{
    const double h = magnitudeAt (lowShelf (lowDb, lowHz, sampleRate), hz, sampleRate) *
                     magnitudeAt (peak (midDb, midHz, sampleRate), hz, sampleRate) *
                     magnitudeAt (highShelf (highDb, highHz, sampleRate), hz, sampleRate);
    // The floor limits the result to -180 dB and keeps log10 away from 0.
    return 20.0 * std::log10 (std::max (h, 1.0e-9));
}
} // namespace eq
