#pragma once

// Stands in for the Rubber Band library's stretcher where a build has no Rubber
// Band (the Windows cross build when the archive serves no source for it): the
// part of its interface the song read-ahead uses, over a plain waveform-similarity
// overlap-add (WSOLA) time stretcher. Pitch stays, tempo follows the ratio; it
// smears transients more than the library does, but it is deterministic (the same
// input gives the same frames), as the loop cache needs.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher
{
public:
    enum Option
    {
        OptionProcessRealTime = 0x00000001,
        OptionChannelsTogether = 0x10000000,
        OptionEngineFiner = 0x20000000
    };

    RubberBandStretcher (size_t sampleRate, size_t channelCount, int /*options*/ = 0, double initialTimeRatio = 1.0)
        : channels ((int) channelCount), input ((size_t) channelCount), sum ((size_t) channelCount), output ((size_t) channelCount)
    {
        // About 43 ms grains at 48 kHz, a quarter-grain hop and a search of a
        // quarter of a hop each way.
        grain = sampleRate > 64000 ? 4096 : 2048;
        hop = grain / 4;
        tolerance = hop / 2;
        window.resize ((size_t) grain);
        for (int i = 0; i < grain; ++i)
            window[(size_t) i] = 0.5f - 0.5f * (float) std::cos (2.0 * 3.14159265358979323846 * i / grain);
        for (auto& s : sum)
            s.assign ((size_t) grain, 0.0f);
        setTimeRatio (initialTimeRatio);
    }

    void setMaxProcessSize (size_t) {}
    void setTimeRatio (double ratio) { timeRatio = std::max (0.05, ratio); }

    /** Input frames to feed before the first one that matters... */
    size_t getPreferredStartPad () const { return (size_t) grain; }
    /** ...and the output frames to drop after them, so the next frame out is that frame's. */
    size_t getStartDelay () const
    {
        return (size_t) std::lround ((grain - grain / 2) * timeRatio + grain / 2.0);
    }

    size_t getSamplesRequired () const
    {
        const long long needed = nextNeeded () - (inputBase + (long long) input[0].size ());
        return needed > 0 ? (size_t) needed : 0;
    }

    void process (const float* const* in, size_t count, bool final)
    {
        for (int c = 0; c < channels; ++c)
            input[(size_t) c].insert (input[(size_t) c].end (), in[c], in[c] + count);
        if (final && ! ended)
        {
            ended = true;
            inputEnd = inputBase + (long long) input[0].size ();
            for (auto& ch : input)
                ch.insert (ch.end (), (size_t) (grain + 2 * tolerance + hop), 0.0f);
        }
        runGrains ();
    }

    int available () const
    {
        const auto ready = (int) (output[0].size () - outputRead);
        return ready == 0 && finished ? -1 : ready;
    }

    size_t retrieve (float* const* out, size_t count)
    {
        const size_t n = std::min (count, output[0].size () - outputRead);
        for (int c = 0; c < channels; ++c)
            std::copy_n (output[(size_t) c].begin () + (long) outputRead, n, out[c]);
        outputRead += n;
        if (outputRead > 65536)
        {
            for (auto& ch : output)
                ch.erase (ch.begin (), ch.begin () + (long) outputRead);
            outputRead = 0;
        }
        return n;
    }

private:
    // The input frame after which the next grain can be placed.
    long long nextNeeded () const
    {
        const long long nominal = (long long) std::llround (analysis);
        return std::max (nominal + tolerance + grain, previous + hop + grain);
    }

    float at (int c, long long frame) const
    {
        const long long i = frame - inputBase;
        return i >= 0 && i < (long long) input[(size_t) c].size () ? input[(size_t) c][(size_t) i] : 0.0f;
    }

    // The start within the tolerance whose frames best continue the last grain.
    long long bestStart (long long nominal) const
    {
        if (previous < 0)
            return nominal;
        long long best = nominal;
        double bestScore = -1.0e300;
        for (long long d = -tolerance; d <= tolerance; d += 2)
        {
            const long long start = nominal + d;
            if (start < inputBase)
                continue;
            double score = 0.0;
            for (int i = 0; i < grain / 2; i += 4)
            {
                float a = 0.0f, b = 0.0f;
                for (int c = 0; c < channels; ++c)
                {
                    a += at (c, previous + hop + i);
                    b += at (c, start + i);
                }
                score += (double) a * b;
            }
            if (score > bestScore)
            {
                bestScore = score;
                best = start;
            }
        }
        return best;
    }

    void runGrains ()
    {
        while (! finished && nextNeeded () <= inputBase + (long long) input[0].size ())
        {
            if (ended && std::llround (analysis) >= inputEnd)
            {
                // Past the last real frame: hand over what the last grains left.
                for (int c = 0; c < channels; ++c)
                    output[(size_t) c].insert (output[(size_t) c].end (), sum[(size_t) c].begin (),
                                               sum[(size_t) c].begin () + (grain - hop));
                finished = true;
                break;
            }
            const long long start = bestStart (std::llround (analysis));
            for (int c = 0; c < channels; ++c)
            {
                auto& s = sum[(size_t) c];
                for (int i = 0; i < grain; ++i)
                    s[(size_t) i] += 0.5f * window[(size_t) i] * at (c, start + i);
                // A Hann window at a quarter hop sums to 2: the first hop is complete.
                output[(size_t) c].insert (output[(size_t) c].end (), s.begin (), s.begin () + hop);
                std::copy (s.begin () + hop, s.end (), s.begin ());
                std::fill (s.end () - hop, s.end (), 0.0f);
            }
            previous = start;
            analysis += hop / timeRatio;

            // Frames no later grain can reach are dropped now and then.
            const long long keepFrom = std::min (std::llround (analysis) - tolerance, previous + hop);
            if (keepFrom - inputBase > 65536)
            {
                const auto drop = (long) (keepFrom - inputBase);
                for (auto& ch : input)
                    ch.erase (ch.begin (), ch.begin () + drop);
                inputBase = keepFrom;
            }
        }
    }

    int channels;
    int grain = 2048, hop = 512, tolerance = 256;
    double timeRatio = 1.0;
    std::vector<float> window;
    std::vector<std::vector<float>> input, sum, output;
    long long inputBase = 0;  // the input frame at input[c][0]
    long long inputEnd = 0;   // the frame after the last real one, once final
    double analysis = 0.0;    // where the next grain would start without a search
    long long previous = -1;  // where the last grain started
    size_t outputRead = 0;
    bool ended = false, finished = false;
};
} // namespace RubberBand
