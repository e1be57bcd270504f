#include "kits/KitResampler.h"

#include <soxr.h>

#include <cmath>

namespace kits
{
bool resampleEntry (SampleEntry& entry, double targetRate)
{
    const double sourceRate = entry.sampleRate;
    const auto n = (size_t) entry.numFrames();
    if (! (std::isfinite (sourceRate) && std::isfinite (targetRate) && sourceRate > 0.0 && targetRate > 0.0)
        || sourceRate == targetRate || n < 2 || (! entry.mono && entry.right.size() != n))
        return false;

    // soxr gives the input length times the ratio, rounded; one frame more leaves room.
    const auto room = (size_t) std::ceil ((double) n * targetRate / sourceRate) + 1;
    const unsigned channels = entry.mono ? 1u : 2u;
    std::vector<float> left (room), right (entry.mono ? 0 : room);
    const float* const in[2] = { entry.left.data(), entry.mono ? nullptr : entry.right.data() };
    float* out[2] = { left.data(), entry.mono ? nullptr : right.data() };

    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec (1); // the kit's files are already spread over the load workers
    size_t used = 0, made = 0;
    if (soxr_oneshot (sourceRate, targetRate, channels, in, n, &used, out, room, &made, &io, &quality, &runtime)
            != nullptr
        || made < 2)
        return false;

    left.resize (made);
    entry.left = std::move (left);
    if (! entry.mono)
    {
        right.resize (made);
        entry.right = std::move (right);
    }
    entry.sampleRate = targetRate;
    return true;
}
} // namespace kits
