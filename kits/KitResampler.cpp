#include "kits/KitResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>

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
    soxr_error_t error = nullptr;
    const std::unique_ptr<soxr, decltype (&soxr_delete)> resampler (
        soxr_create (sourceRate, targetRate, 1, &error, &io, &quality, &runtime), &soxr_delete);
    if (error != nullptr || resampler == nullptr)
        return {};

    // Fed a few thousand frames at a time, not in one call: soxr copies its whole input
    // into buffers of its own, and for a sample of seconds those are fresh pages from the
    // system every time, faulted in and given back (two fifths of a conversion's time, and
    // worse with the workers contending for the address space). The output is the same
    // frames either way.
    constexpr size_t chunk = 4096;
    size_t made = 0;
    for (size_t done = 0; done < n;)
    {
        size_t used = 0, got = 0;
        if (soxr_process (resampler.get(), frames + done, std::min (chunk, n - done), &used, out.data() + made,
                          room - made, &got)
            != nullptr)
            return {};
        done += used;
        made += got;
        if (used == 0 && got == 0) // no room left for output: cannot happen with the room above
            return {};
    }
    // The end of the input: what is still inside the filter.
    for (;;)
    {
        size_t got = 0;
        if (soxr_process (resampler.get(), nullptr, 0, nullptr, out.data() + made, room - made, &got) != nullptr)
            return {};
        made += got;
        if (got == 0 || made == room)
            break;
    }
    if (made < 2)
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
