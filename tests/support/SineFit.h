#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/** How clean a recorded tone is: the least-squares fit of a sine of known frequency (with an
    offset) to a stretch of signal, and the level of everything the fit leaves over (noise,
    harmonics, aliases: THD+N) relative to the tone, in dB. For tests and measurements. */
namespace sinefit
{
struct Result
{
    double toneRms = 0.0;
    double residualRms = 0.0;

    double residualDb() const { return 20.0 * std::log10 (std::max (residualRms, 1.0e-300) / toneRms); }
};

inline Result fit (const float* x, int n, double hz, double sampleRate)
{
    // Normal equations of x[i] ~ a sin (w i) + b cos (w i) + c.
    const double w = 2.0 * 3.14159265358979323846 * hz / sampleRate;
    double m[3][3] {}, v[3] {};
    for (int i = 0; i < n; ++i)
    {
        const double row[3] = { std::sin (w * i), std::cos (w * i), 1.0 };
        for (int r = 0; r < 3; ++r)
        {
            v[r] += row[r] * x[i];
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
        }
    }
    // Gaussian elimination: the system is small and well conditioned over many periods.
    for (int k = 0; k < 3; ++k)
        for (int r = k + 1; r < 3; ++r)
        {
            const double f = m[r][k] / m[k][k];
            for (int c = k; c < 3; ++c)
                m[r][c] -= f * m[k][c];
            v[r] -= f * v[k];
        }
    double coef[3];
    for (int r = 2; r >= 0; --r)
    {
        double s = v[r];
        for (int c = r + 1; c < 3; ++c)
            s -= m[r][c] * coef[c];
        coef[r] = s / m[r][r];
    }

    double residual = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double e = x[i] - (coef[0] * std::sin (w * i) + coef[1] * std::cos (w * i) + coef[2]);
        residual += e * e;
    }
    Result result;
    result.toneRms = std::sqrt ((coef[0] * coef[0] + coef[1] * coef[1]) / 2.0);
    result.residualRms = n > 0 ? std::sqrt (residual / n) : 0.0;
    return result;
}

/** A sine of the given frequency and amplitude, n frames at the rate. */
inline std::vector<float> tone (int n, double hz, double sampleRate, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * hz * i / sampleRate));
    return x;
}
} // namespace sinefit
