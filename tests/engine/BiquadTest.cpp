#include "engine/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;

enum class Band
{
    lowShelf,
    peak,
    highShelf
};

BiquadCoefficients design (Band b, double db, double hz, double fs)
{
    switch (b)
    {
    case Band::lowShelf:
        return eq::lowShelf (db, hz, fs);
    case Band::peak:
        return eq::peak (db, hz, fs);
    case Band::highShelf:
        break;
    }
    return eq::highShelf (db, hz, fs);
}

// The analogue prototypes of the cookbook (Q = 1/sqrt(2)), evaluated on the frequency
// axis the bilinear transform maps f to: s = j tan (pi f / fs) / tan (pi f0 / fs).
double prototypeMagnitude (Band b, double db, double f0, double f, double fs)
{
    const double A = std::pow (10.0, db / 40.0);
    const double invQ = std::sqrt (2.0);
    const std::complex<double> s (0.0, std::tan (pi * f / fs) / std::tan (pi * f0 / fs));
    const double rA = std::sqrt (A);

    switch (b)
    {
    case Band::lowShelf:
        return std::abs (A * (s * s + rA * invQ * s + A) / (A * s * s + rA * invQ * s + 1.0));
    case Band::peak:
        return std::abs ((s * s + s * (A * invQ) + 1.0) / (s * s + s * (invQ / A) + 1.0));
    case Band::highShelf:
        break;
    }
    return std::abs (A * (A * s * s + rA * invQ * s + 1.0) / (s * s + rA * invQ * s + A));
}

double dbToAmp (double db)
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

TEST (Biquad, FlatBandsPassTheSignalThroughExactly)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (double fs : {8000.0, 44100.0, 96000.0})
        for (Band b : {Band::lowShelf, Band::peak, Band::highShelf})
            for (double hz : {5.0, 40.0, 100.0, 2000.0, 8000.0, 16000.0})
            {
                Biquad f;
                f.c = design (b, 0.0, hz, fs);
                EXPECT_EQ (f.c.b0, 1.0f);
                EXPECT_EQ (f.c.b1, f.c.a1);
                EXPECT_EQ (f.c.b2, f.c.a2);

                for (int i = 0; i < 2000; ++i)
                {
                    const float x = noise (rng);
                    ASSERT_EQ (f.process (x), x) << "fs " << fs << " hz " << hz;
                }
            }
}

TEST (Biquad, MagnitudeFollowsTheCookbookDesign)
{
    struct Case
    {
        Band band;
        double db, f0, fs;
    };
    const Case cases[] = {
        {Band::lowShelf, 12.0, 100.0, 48000.0},   {Band::lowShelf, -12.0, 500.0, 44100.0},
        {Band::lowShelf, 6.0, 40.0, 96000.0},     {Band::peak, 12.0, 2000.0, 48000.0},
        {Band::peak, -9.0, 200.0, 44100.0},       {Band::peak, 6.0, 6000.0, 48000.0},
        {Band::highShelf, 12.0, 8000.0, 48000.0}, {Band::highShelf, -12.0, 2000.0, 44100.0},
        {Band::highShelf, 4.5, 16000.0, 96000.0},
    };

    for (const auto& c : cases)
    {
        const auto coeffs = design (c.band, c.db, c.f0, c.fs);

        // Single-precision coefficients cost accuracy when the corner is far below fs
        // (poles near z = 1): up to about 0.02 dB at 40 Hz and 96 kHz. A wrong formula is off
        // by far more.
        const double tol = 3e-3;
        SCOPED_TRACE (testing::Message ()
                      << "band " << (int)c.band << " " << c.db << " dB at " << c.f0 << " Hz, fs " << c.fs);

        for (double f : {0.0, 0.25 * c.f0, c.f0, std::min (3.0 * c.f0, 0.4 * c.fs), 0.499 * c.fs})
            EXPECT_NEAR (eq::magnitudeAt (coeffs, f, c.fs), prototypeMagnitude (c.band, c.db, c.f0, f, c.fs),
                         tol * prototypeMagnitude (c.band, c.db, c.f0, f, c.fs))
                << "at " << f << " Hz";

        // The defining points: full gain on the shelf's side, half the gain (in dB) at the
        // corner, the peak's full gain at its centre and unity far from it.
        const double full = dbToAmp (c.db), half = dbToAmp (c.db / 2.0);
        const double dc = eq::magnitudeAt (coeffs, 0.0, c.fs);
        const double centre = eq::magnitudeAt (coeffs, c.f0, c.fs);
        const double nyquist = eq::magnitudeAt (coeffs, 0.5 * c.fs, c.fs);
        switch (c.band)
        {
        case Band::lowShelf:
            EXPECT_NEAR (dc, full, tol * full);
            EXPECT_NEAR (centre, half, tol * half);
            EXPECT_NEAR (nyquist, 1.0, tol);
            break;
        case Band::peak:
            EXPECT_NEAR (dc, 1.0, tol);
            EXPECT_NEAR (centre, full, tol * full);
            EXPECT_NEAR (nyquist, 1.0, tol);
            break;
        case Band::highShelf:
            EXPECT_NEAR (dc, 1.0, tol);
            EXPECT_NEAR (centre, half, tol * half);
            EXPECT_NEAR (nyquist, full, tol * full);
            break;
        }
    }
}

TEST (Biquad, FrequenciesAreClampedTo20HzAnd045Fs)
{
    EXPECT_EQ (eq::clampFrequency (6000.0, 8000.0), 3600.0);
    EXPECT_EQ (eq::clampFrequency (5.0, 48000.0), 20.0);
    EXPECT_EQ (eq::clampFrequency (2000.0, 48000.0), 2000.0);

    // The peaking band asked for 6000 Hz at fs = 8000 is the 3600 Hz design, with its
    // maximum there.
    const auto c = eq::peak (9.0, 6000.0, 8000.0);
    const auto ref = eq::peak (9.0, 3600.0, 8000.0);
    EXPECT_EQ (c.b0, ref.b0);
    EXPECT_EQ (c.b1, ref.b1);
    EXPECT_EQ (c.b2, ref.b2);
    EXPECT_EQ (c.a1, ref.a1);
    EXPECT_EQ (c.a2, ref.a2);
    EXPECT_NEAR (eq::magnitudeAt (c, 3600.0, 8000.0), dbToAmp (9.0), 1e-4);
    EXPECT_LT (eq::magnitudeAt (c, 3000.0, 8000.0), eq::magnitudeAt (c, 3600.0, 8000.0));
    EXPECT_LT (eq::magnitudeAt (c, 3900.0, 8000.0), eq::magnitudeAt (c, 3600.0, 8000.0));

    const auto low = eq::lowShelf (6.0, 5.0, 48000.0);
    const auto low20 = eq::lowShelf (6.0, 20.0, 48000.0);
    EXPECT_EQ (low.b0, low20.b0);
    EXPECT_EQ (low.a1, low20.a1);
}

TEST (Biquad, TransposedDirectFormTwoImpulseResponse)
{
    // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2], checked against the
    // difference equation directly.
    Biquad f;
    f.c = {0.5f, -0.25f, 0.125f, -0.4f, 0.2f};
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 50; ++n)
    {
        const double x = n == 0 ? 1.0 : (n % 7 == 3 ? -0.5 : 0.0);
        const double y = 0.5 * x - 0.25 * x1 + 0.125 * x2 + 0.4 * y1 - 0.2 * y2;
        EXPECT_NEAR (f.process ((float)x), y, 1e-6);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    f.reset ();
    EXPECT_EQ (f.c.b0, 1.0f);
    EXPECT_EQ (f.z1, 0.0f);
    EXPECT_EQ (f.process (0.3f), 0.3f);
}
