#include "practice/TimingFigures.h"

#include <algorithm>
#include <cmath>

namespace practice
{
FiguresSum::FiguresSum (int positionsPerBar)
{
    positionsPerBar = std::max (positionsPerBar, 1);
    f.meanByPosition.assign ((size_t) positionsPerBar, 0.0);
    f.hitsByPosition.assign ((size_t) positionsPerBar, 0);
}

void FiguresSum::add (const TimingHit& h) noexcept
{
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
    if (h.position >= 0 && h.position < (int) f.meanByPosition.size())
    {
        f.meanByPosition[(size_t) h.position] += h.offsetMs;
        ++f.hitsByPosition[(size_t) h.position];
    }
}

TimingFigures FiguresSum::result() const
{
    auto r = f;
    if (r.hits == 0)
        return r;

    const double n = r.hits;
    r.meanMs = o0 + sumO / n;
    const auto spreadOf = [n] (double sum, double sumSquares) {
        return n > 1.0 ? std::sqrt (std::max (0.0, (sumSquares - sum * sum / n) / (n - 1.0))) : 0.0;
    };
    r.spreadMs = spreadOf (sumO, sumOO);
    r.velocitySpread = spreadOf (sumV, sumVV);
    r.within10 = 100.0 * in10 / n;
    r.within25 = 100.0 * in25 / n;

    const double varT = sumTT - sumT * sumT / n;
    if (varT > 1.0e-12)
        r.driftMsPerMin = (sumTO - sumT * sumO / n) / varT;

    for (size_t i = 0; i < r.meanByPosition.size(); ++i)
        if (r.hitsByPosition[i] > 0)
            r.meanByPosition[i] /= r.hitsByPosition[i];
    return r;
}

TimingFigures computeFigures (const std::vector<TimingHit>& hits, int positionsPerBar,
                              const std::function<bool (const TimingHit&)>& filter)
{
    FiguresSum sum (positionsPerBar);
    for (const auto& h : hits)
        if (! filter || filter (h))
            sum.add (h);
    return sum.result();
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
