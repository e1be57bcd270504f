#pragma once

#include "engine/AudioEngine.h"

#include <functional>
#include <vector>

/** Helpers for driving the engine from a test thread. */
namespace enginetest
{
/** A stereo sample of n frames at a rate, each frame value (frame index). */
inline SampleEntry makeSample (int numFrames, double rate, const std::function<float (int)>& value)
{
    SampleEntry s;
    s.sampleRate = rate;
    for (int i = 0; i < numFrames; ++i)
    {
        s.left.push_back (value (i));
        s.right.push_back (value (i));
    }
    s.peak = 1.0f;
    return s;
}

inline SampleEntry makeConstantSample (int numFrames, double rate, float level)
{
    return makeSample (numFrames, rate, [level] (int) { return level; });
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Renders n frames in blocks of blockSize and returns both channels. */
inline Stereo render (AudioEngine& engine, int numFrames, int blockSize)
{
    Stereo out;
    out.left.resize ((size_t) numFrames);
    out.right.resize ((size_t) numFrames);
    for (int done = 0; done < numFrames; done += blockSize)
    {
        const int n = std::min (blockSize, numFrames - done);
        float* channels[2] = { out.left.data() + done, out.right.data() + done };
        engine.renderBlock (channels, 2, n);
    }
    return out;
}

inline HitEvent hit (int pieceId, int velocityValue)
{
    HitEvent e;
    e.piece = pieceId;
    e.velocity = velocityValue;
    e.note = pieceId >= 0 ? pieceTable[pieceId].defaultNote : -1;
    return e;
}
} // namespace enginetest
