#include "engine/OpusFormat.h"

#if TISKALON_OPUS
#include <opusfile.h>

#include <cmath>
#include <vector>

namespace songs
{
namespace
{
int readStream (void* stream, unsigned char* ptr, int bytes)
{
    return static_cast<juce::InputStream*> (stream)->read (ptr, bytes);
}

int seekStream (void* stream, opus_int64 offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += in->getPosition();
    else if (whence == SEEK_END)
    {
        const auto length = in->getTotalLength();
        if (length < 0)
            return -1;
        target += length;
    }
    return target >= 0 && in->setPosition (target) ? 0 : -1;
}

opus_int64 tellStream (void* stream)
{
    return static_cast<juce::InputStream*> (stream)->getPosition();
}

const OpusFileCallbacks callbacks { readStream, seekStream, tellStream, nullptr };

/** Longer than any song: a damaged granule position can claim days. */
constexpr juce::int64 maxFrames = (juce::int64) 48000 * 3600 * 6;

class OpusReader final : public juce::AudioFormatReader
{
public:
    OpusReader (juce::InputStream* source, OggOpusFile* opened, juce::int64 frames)
        : AudioFormatReader (source, "Opus"), file (opened)
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 2;
        lengthInSamples = frames;
        if (const auto* tags = op_tags (file, -1))
            for (const auto& [key, name] : { std::pair { "TITLE", "title" }, { "ARTIST", "artist" }, { "ALBUM", "album" } })
                if (const char* value = opus_tags_query (tags, key, 0))
                    metadataValues.set (name, juce::String::fromUTF8 (value).substring (0, 200));
    }

    ~OpusReader() override { op_free (file); }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        float* out[2] = {};
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
            {
                auto* d = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
                juce::FloatVectorOperations::clear (d, numSamples);
                if (c < 2)
                    out[c] = d;
            }

        if (startSampleInFile != position && ! seekTo (startSampleInFile))
            return false;
        int done = 0;
        while (done < numSamples && position < lengthInSamples)
        {
            const int want = std::min (numSamples - done, 4096);
            interleaved.resize ((size_t) want * 2);
            const int got = op_read_float_stereo (file, interleaved.data(), want * 2);
            if (got <= 0)
            {
                // A damaged page: what is left reads as silence, and the next read seeks again.
                position = -1;
                return got == 0;
            }
            for (int i = 0; i < got; ++i)
                for (int c = 0; c < 2; ++c)
                    if (out[c] != nullptr)
                    {
                        const float v = interleaved[(size_t) i * 2 + (size_t) c];
                        out[c][done + i] = std::isfinite (v) ? v : 0.0f;
                    }
            done += got;
            position += got;
        }
        return true;
    }

private:
    bool seekTo (juce::int64 frame)
    {
        if (frame >= lengthInSamples)
        {
            position = frame;
            return true;
        }
        if (op_pcm_seek (file, frame) != 0)
            return false;
        position = frame;
        return true;
    }

    OggOpusFile* file;
    juce::int64 position = 0;
    std::vector<float> interleaved;
};
} // namespace

OpusFormat::OpusFormat() : AudioFormat ("Opus", ".opus") {}

juce::AudioFormatReader* OpusFormat::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
{
    if (source == nullptr)
        return nullptr;
    int error = 0;
    OggOpusFile* file = op_open_callbacks (source, &callbacks, nullptr, 0, &error);
    juce::int64 frames = file != nullptr && op_seekable (file) ? (juce::int64) op_pcm_total (file, -1) : -1;
    if (file == nullptr || frames <= 0 || frames > maxFrames)
    {
        if (file != nullptr)
            op_free (file);
        if (deleteStreamIfOpeningFails)
            delete source;
        return nullptr;
    }
    return new OpusReader (source, file, frames);
}
} // namespace songs
#endif
