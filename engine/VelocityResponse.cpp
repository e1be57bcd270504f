#include "engine/VelocityResponse.h"

#include "engine/SampleBank.h"

#include <algorithm>
#include <cmath>

namespace velocity
{
float gainFor (int velocityValue, double curveExponent) noexcept
{
    if (velocityValue < 1)
        return 0.0f;

    const double e = std::clamp (std::isfinite (curveExponent) ? curveExponent : defaultCurveExponent, 0.75, 2.5);
    const double x = std::min (velocityValue, 127) / 127.0;
    return (float) (std::pow (x, e) * 0.988 + 0.012);
}

int requestedLayer (int velocityValue, int hardThreshold) noexcept
{
    const int v = std::clamp (velocityValue, 1, 127);
    const int h = std::clamp (hardThreshold, 44, 127);

    if (v < firstMediumVelocity)
        return layer::soft;
    return v >= h ? layer::hard : layer::medium;
}

int chooseLayer (int velocityValue, int hardThreshold, const std::array<bool, 3>& layerHasSample) noexcept
{
    const int wanted = requestedLayer (velocityValue, hardThreshold);
    if (layerHasSample[(size_t) wanted])
        return wanted;

    const double v = std::clamp (velocityValue, 1, 127);
    const double h = std::clamp (hardThreshold, 44, 127);
    const double centres[layer::count] = { 22.0, ((h - 1.0) + firstMediumVelocity) / 2.0, (h + 127.0) / 2.0 };

    int best = -1;
    double bestDistance = 0.0;
    for (int l = 0; l < layer::count; ++l)
    {
        if (! layerHasSample[(size_t) l])
            continue;
        const double distance = std::abs (centres[l] - v);
        if (best < 0 || distance < bestDistance)
        {
            best = l;
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace velocity
