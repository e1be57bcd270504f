#include "practice/TimingFigures.h"

#include <algorithm>
#include <cmath>

namespace practice
{
TimingFigures computeFigures (const std::vector<TimingHit>& hits, int positionsPerBar,
                              const std::function<bool (const TimingHit&)>& filter)
{
    TimingFigures f;
    positionsPerBar = std::max (positionsPerBar, 1);
    f.meanByPosition.assign ((size_t) positionsPerBar, 0.0);
    f.hitsByPosition.assign ((size_t) positionsPerBar, 0);

    // Sums around the first hit's values keep the variances exact over long takes.
    double t0 = 0.0, o0 = 0.0, v0 = 0.0;
    double sumT = 0.0, sumO = 0.0, sumTT = 0.0, sumOO = 0.0, sumTO = 0.0, sumV = 0.0, sumVV = 0.0;
    int in10 = 0, in25 = 0;

    for (const auto& h : hits)
    {
        if (filter && ! filter (h))
            continue;
        if (f.hits == 0)
        {
            t0 = h.seconds / 60.0;
            o0 = h.offsetMs;
            v0 = h.velocity;
        }
        ++f.hits;
        const double t = h.seconds / 60.0 - t0, o = h.offsetMs - o0, v = h.velocity - v0;
        sumT += t;
        sumO += o;
        sumTT += t * t;
        sumOO += o * o;
        sumTO += t * o;
        sumV += v;
        sumVV += v * v;
        in10 += std::abs (h.offsetMs) <= 10.0 ? 1 : 0;
        in25 += std::abs (h.offsetMs) <= 25.0 ? 1 : 0;
        if (h.position >= 0 && h.position < positionsPerBar)
        {
            f.meanByPosition[(size_t) h.position] += h.offsetMs;
            ++f.hitsByPosition[(size_t) h.position];
        }
    }

    if (f.hits == 0)
        return f;

    const double n = f.hits;
    f.meanMs = o0 + sumO / n;
    const auto spreadOf = [n] (double sum, double sumSquares) {
        return n > 1.0 ? std::sqrt (std::max (0.0, (sumSquares - sum * sum / n) / (n - 1.0))) : 0.0;
    };
    f.spreadMs = spreadOf (sumO, sumOO);
    f.velocitySpread = spreadOf (sumV, sumVV);
    f.within10 = 100.0 * in10 / n;
    f.within25 = 100.0 * in25 / n;

    const double varT = sumTT - sumT * sumT / n;
    if (varT > 1.0e-12)
        f.driftMsPerMin = (sumTO - sumT * sumO / n) / varT;

    for (size_t i = 0; i < f.meanByPosition.size(); ++i)
        if (f.hitsByPosition[i] > 0)
            f.meanByPosition[i] /= f.hitsByPosition[i];
    return f;
}

std::vector<int> offsetHistogram (const std::vector<TimingHit>& hits, double rangeMs, double binMs)
{
    if (! (rangeMs > 0.0) || ! (binMs > 0.0))
        return {};
    const int bins = std::max (1, (int) std::ceil (2.0 * rangeMs / binMs));
    std::vector<int> counts ((size_t) bins, 0);
    for (const auto& h : hits)
    {
        const int bin = (int) std::floor ((h.offsetMs + rangeMs) / binMs);
        ++counts[(size_t) std::clamp (bin, 0, bins - 1)];
    }
    return counts;
}

const char* leaningWord (double meanMs) noexcept
{
    if (std::abs (meanMs) < 0.5)
        return "a tiempo";
    return meanMs < 0.0 ? "adelantado" : "atrasado";
}
} // namespace practice
