#include "kits/KitResampler.h"

#include <soxr.h>

#include <cmath>

namespace kits
{
std::vector<float> resampleFrames (const float* frames, size_t n, double sourceRate, double targetRate)
{
    if (! (std::isfinite (sourceRate) && std::isfinite (targetRate) && sourceRate > 0.0 && targetRate > 0.0)
        || sourceRate == targetRate || n < 2)
        return {};

    // soxr gives the input length times the ratio, rounded; one frame more leaves room.
    const auto room = (size_t) std::ceil ((double) n * targetRate / sourceRate) + 1;
    std::vector<float> out (room);

    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec (1); // the kit's channels are already spread over the load workers
    size_t used = 0, made = 0;
    if (soxr_oneshot (sourceRate, targetRate, 1, frames, n, &used, out.data(), room, &made, &io, &quality, &runtime)
            != nullptr
        || made < 2)
        return {};

    out.resize (made);
    return out;
}

bool resampleEntry (SampleEntry& entry, double targetRate)
{
    const auto n = entry.left.size();
    if ((! entry.mono && entry.right.size() != n))
        return false;

    // Channel by channel: soxr filters each on its own, so this is what a stereo call gives.
    auto left = resampleFrames (entry.left.data(), n, entry.sampleRate, targetRate);
    if (left.empty())
        return false;
    std::vector<float> right;
    if (! entry.mono)
    {
        right = resampleFrames (entry.right.data(), n, entry.sampleRate, targetRate);
        if (right.size() != left.size())
            return false;
    }

    entry.left = std::move (left);
    entry.right = std::move (right);
    entry.sampleRate = targetRate;
    return true;
}
} // namespace kits
