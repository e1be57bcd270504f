#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

/** 0..9 are the PieceId values; two further hi-hat sounds play through the
    hi-hat strip. */
namespace slot
{
inline constexpr int count = 12;
inline constexpr int openHiHat = 10;
inline constexpr int halfOpenHiHat = 11;

/** The piece whose channel strip a slot plays through. */
inline constexpr int pieceOf (int s) noexcept { return s >= 10 ? 2 : s; }
} // namespace slot

namespace layer
{
inline constexpr int count = 3;
inline constexpr int soft = 0, medium = 1, hard = 2;
} // namespace layer

/** One loaded sample; read-only once it is in a bank. */
struct SampleEntry
{
    std::vector<float> left;  // at least 2 frames
    std::vector<float> right; // same length; empty when mono
    bool mono = false;        // one channel, stored once: the right channel is left
    double sampleRate = 48000.0;
    float loudness = 0.0f; // RMS of the attack
    float peak = 0.0f;     // largest absolute sample value
    float gain = 1.0f;     // balancing gain, 1 when not balanced

    int numFrames() const noexcept { return (int) left.size(); }

    /** The right channel's frames: left itself for a mono entry. */
    const float* rightData() const noexcept { return mono ? left.data() : right.data(); }

    /** Frames playable on both sides. */
    int stereoFrames() const noexcept { return mono ? numFrames() : std::min (numFrames(), (int) right.size()); }
};

/** For each slot and velocity layer, up to eight samples; the engine plays the
    first of a list, the rest serve balancing. An empty bank is valid. */
struct SampleBank
{
    std::array<std::array<std::vector<SampleEntry>, layer::count>, slot::count> lists;

    bool slotHasAnySample (int s) const noexcept
    {
        for (auto& l : lists[(std::size_t) s])
            if (! l.empty())
                return true;
        return false;
    }

    int totalSamples() const noexcept
    {
        int n = 0;
        for (auto& s : lists)
            for (auto& l : s)
                n += (int) l.size();
        return n;
    }
};
