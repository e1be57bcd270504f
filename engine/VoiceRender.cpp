#include "engine/VoiceRender.h"

#include "core/PieceModel.h"

#include <algorithm>
#include <cmath>

namespace voicerender
{
namespace
{
/** How far ahead of its read position a voice asks for its data, in frames (at least the
    next pass). */
constexpr int prefetchAheadFrames = 512;

/** Renders one voice over n frames into its piece's buses. The variants differ only in
    what a frame does, so the loop carries no tests it does not need: WithSample reads
    sample data with linear interpolation (else a mono synthetic sound, taken as is), Mono
    a sample with one channel for both, Envelope applies the crash attack-to-sustain
    envelope, Fade the choke fade. Without Envelope every frame is multiplied by level: 1
    (exact), or the sustain value of a crash envelope that has reached it.
    Frames that cannot reach the end of the data run without the end test. */
template <bool WithSample, bool Envelope, bool Fade, bool Mono> struct VoiceFrames
{
    Voice& v;
    const float* left;
    const float* right; // left itself when Mono
    int length;
    double step, sourceRate;
    float* busLeft;
    float* busRight;
    float level;
    Path path;

    double position = v.position;
    float fadeLevel = v.fadeLevel;
    const float gain = v.gain;
    const float fadeFactor = v.fadeFactor;
    const float attackGain = v.attackGain;
    const float sustainDelta = v.sustainGain - v.attackGain;

    /** One frame; false when the voice has ended (and was freed). */
    template <bool CheckEnd> bool frame (int i) noexcept
    {
        const int k = (int) position;
        float l, r;

        if constexpr (WithSample)
        {
            if (CheckEnd && k + 1 >= length)
                return false;
            const auto frac = (float) (position - (double) k);
            l = (left[k] + (left[k + 1] - left[k]) * frac) * gain;
            if constexpr (Mono)
                r = l;
            else
                r = (right[k] + (right[k + 1] - right[k]) * frac) * gain;
        }
        else
        {
            if (CheckEnd && k >= length)
                return false;
            l = r = left[k] * gain;
        }

        position += step;

        if constexpr (Envelope)
        {
            const auto x = (float) std::clamp (position / sourceRate / 0.08, 0.0, 1.0);
            const float envelope = attackGain + sustainDelta * x;
            l *= envelope;
            r *= envelope;
        }
        else
        {
            l *= level;
            r *= level;
        }

        if constexpr (Fade)
        {
            l *= fadeLevel;
            r *= fadeLevel;
            fadeLevel *= fadeFactor;
        }

        busLeft[i] += l;
        busRight[i] += r;

        if constexpr (Fade)
            return ! (fadeLevel < 0.001f);
        else
            return true;
    }

    void render (int n) noexcept
    {
        // Frames whose read position stays clear of the end by a whole step, with a
        // frame to spare for rounding in the accumulated position.
        const double room = (double) (length - (WithSample ? 1 : 0)) - position;
        const double clearFrames = step > 0.0 ? room / step - 1.0 : 0.0;
        const int safe = clearFrames > 0.0 ? (int) std::min ((double) n, clearFrames) : 0;

        int i = 0;
        if constexpr (! Envelope && ! Fade)
        {
            // At a step of exactly 1 from a whole position every interpolation fraction is
            // 0: each frame is the sample itself, scaled (a + (b - a) x 0 is a), so the
            // frames are a scaled copy.
            // (A whole position told by truncation, which for a non-negative position is its
            // floor; the library's floor is a call on processors without SSE4.1.)
            const auto& k = *path.kernels;
            if (path.shortcuts && step == 1.0 && position >= 0.0 && position < 2147483647.0 &&
                position == (double) (int) position)
            {
                const int k0 = (int) position;
                k.addScaled (busLeft, busRight, left + k0, right + k0, safe, gain, level, Mono || ! WithSample);
                position += (double) safe;
            }
            else if constexpr (WithSample)
                k.interpolate (busLeft, busRight, left, right, Mono, length, position, step, safe, gain, level);
            else
                k.addPicked (busLeft, busRight, left, position, step, safe, gain, level);
            i = safe;
        }
        for (; i < safe; ++i)
            if (! frame<false> (i))
                return v.free();
        for (; i < n; ++i)
            if (! frame<true> (i))
                return v.free();

        v.position = position;
        v.fadeLevel = fadeLevel;
        prefetchNextPass (n);
    }

    /** Many voices read many streams at once, more than the hardware prefetcher follows;
        asking now for the data of the next pass lets it arrive while other voices render. */
    void prefetchNextPass (int n) const noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        // The frames a pass further on: with short blocks the very next pass comes too soon
        // for data from memory to arrive; each pass asks for the frames it then leaves ahead.
        const int span = (int) ((double) n * step) + 2;
        const int first = std::min (length - 1, (int) position + std::max (span, prefetchAheadFrames));
        const int last = std::min (length - 1, first + span);
        constexpr int floatsPerLine = 16;
        for (int k = first; k <= last; k += floatsPerLine)
        {
            __builtin_prefetch (left + k);
            if constexpr (WithSample && ! Mono)
                __builtin_prefetch (right + k);
        }
#else
        (void) n;
#endif
    }
};

template <bool WithSample, bool Envelope, bool Fade, bool Mono>
void renderVoiceFrames (Voice& v, const float* left, const float* right, int length, double step, double sourceRate,
                        float* busLeft, float* busRight, int n, float level, Path path) noexcept
{
    VoiceFrames<WithSample, Envelope, Fade, Mono> frames { v,          left,    right,    length, step,
                                                           sourceRate, busLeft, busRight, level,  path };
    frames.render (n);
}

template <bool WithSample, bool Mono>
void renderVoiceWithSource (Voice& v, const float* left, const float* right, int length, double step, double sourceRate,
                            float* busLeft, float* busRight, int n, bool constantSustain, Path path) noexcept
{
    // Crash voices carry an envelope; at unity attack and sustain it multiplies by exactly 1.
    // Once the read position has passed 80 ms the envelope stays at its sustain value (the
    // position only grows), so the rest of the voice multiplies by that constant instead.
    bool envelope =
        (v.slot == piece::crash1 || v.slot == piece::crash2) && ! (v.attackGain == 1.0f && v.sustainGain == 1.0f);
    float level = 1.0f;
    if (envelope && constantSustain && v.position / sourceRate / 0.08 >= 1.0)
    {
        envelope = false;
        level = v.attackGain + (v.sustainGain - v.attackGain) * 1.0f;
    }
    const bool fade = v.fadeFactor < 1.0f;

    if (envelope)
    {
        if (fade)
            renderVoiceFrames<WithSample, true, true, Mono> (v, left, right, length, step, sourceRate, busLeft,
                                                             busRight, n, level, path);
        else
            renderVoiceFrames<WithSample, true, false, Mono> (v, left, right, length, step, sourceRate, busLeft,
                                                              busRight, n, level, path);
    }
    else
    {
        if (fade)
            renderVoiceFrames<WithSample, false, true, Mono> (v, left, right, length, step, sourceRate, busLeft,
                                                              busRight, n, level, path);
        else
            renderVoiceFrames<WithSample, false, false, Mono> (v, left, right, length, step, sourceRate, busLeft,
                                                               busRight, n, level, path);
    }
}
} // namespace

void render (Voice& v, const std::vector<float>& sound, double pitchRatio, double deviceRate, float* busLeft,
             float* busRight, int n, Path path) noexcept
{
    if (v.sample == nullptr)
    {
        renderVoiceWithSource<false, true> (v, sound.data(), sound.data(), (int) sound.size(), pitchRatio, deviceRate,
                                            busLeft, busRight, n, path.shortcuts, path);
        return;
    }
    const auto& s = *v.sample;
    const double rate = std::isfinite (s.sampleRate) && s.sampleRate > 0.0 ? s.sampleRate : deviceRate;
    const double step = pitchRatio * rate / deviceRate;
    if (s.mono)
        renderVoiceWithSource<true, true> (v, s.left.data(), s.left.data(), s.stereoFrames(), step, rate, busLeft,
                                           busRight, n, path.shortcuts, path);
    else
        renderVoiceWithSource<true, false> (v, s.left.data(), s.right.data(), s.stereoFrames(), step, rate, busLeft,
                                            busRight, n, path.shortcuts, path);
}
} // namespace voicerender
