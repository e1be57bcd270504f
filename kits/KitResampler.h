#pragma once

#include "engine/SampleBank.h"

/** Converting a kit's samples to the rate the engine plays at, once, when the kit is read:
    a voice at its natural pitch then steps through its sample one frame at a time, the
    cheapest path of the engine and the only one without interpolation. */
namespace kits
{
/** Resamples the entry's frames to targetRate with soxr's very-high-quality recipe (linear
    phase, the one of sox's "rate -v"), left and right alike, and sets its rate. Loudness,
    peak and gain are left for the caller to measure again. Returns false, with the entry
    unchanged, when the rates are equal or not usable, or when the result would be shorter
    than two frames. Any thread; allocates. */
bool resampleEntry (SampleEntry& entry, double targetRate);

/** One channel of resampleEntry: n frames at sourceRate brought to targetRate, the same
    frames as that channel of resampleEntry gives (soxr treats channels alike and apart).
    Empty when the rates are equal or not usable, or the result is shorter than two frames.
    Any thread; allocates. */
std::vector<float> resampleFrames (const float* frames, size_t n, double sourceRate, double targetRate);
} // namespace kits
