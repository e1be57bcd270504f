#include "practice/Calibration.h"

#include <algorithm>
#include <cmath>

namespace practice
{
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto mid = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), mid, values.end());
    if (values.size() % 2 == 1)
        return *mid;
    const double upper = *mid;
    const double lower = *std::max_element (values.begin(), mid);
    return 0.5 * (lower + upper);
}

void Calibration::start()
{
    offsets.clear();
    beats = 0;
    running = true;
}

bool Calibration::beat()
{
    if (! running)
        return false;
    if (++beats > clicks)
    {
        running = false;
        return true;
    }
    return false;
}

void Calibration::hit (double rawOffsetMs)
{
    // Hits before the first click are not answers to it.
    if (running && beats > 0 && std::isfinite (rawOffsetMs))
        offsets.push_back (rawOffsetMs);
}

std::optional<double> Calibration::result() const
{
    if (running || (int) offsets.size() < fewestHits)
        return std::nullopt;
    return median (offsets);
}
} // namespace practice
