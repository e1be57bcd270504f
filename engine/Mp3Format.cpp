/*
 * Decodes MP3 streams with libmpg123 behind JUCE's audio format interface, as 32-bit float
 * samples. createReaderFor() hands out a reader only after open() has fixed the output format and
 * found the length, and readSamples() relies on both. The library pulls its bytes through two
 * callbacks on the reader's input stream, so that stream must outlive the decoder handle. Reads
 * share the handle, the position and the interleaved buffer without a lock, so two reads of one
 * reader must not overlap.
 */
#include "engine/Mp3Format.h"

#include <mpg123.h>

#include <climits>
#include <vector>

namespace songs
{
namespace
{
const char* const mp3FormatName = "MP3 file";

class Mp3Reader final : public juce::AudioFormatReader
{
public:
    explicit Mp3Reader (juce::InputStream* source) : AudioFormatReader (source, mp3FormatName) {}

    ~Mp3Reader() override
    {
        // The handle goes first: the base class deletes the input stream after this body, so the
        // stream still exists while the decoder closes. The handle is null when open() failed
        // early.
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    }

    /** Reads the headers and scans the frames; false for anything that cannot be played. */
    bool open()
    {
        // Runs once per process, even with several threads opening files; a failure is remembered
        // and makes every later open() fail.
        static const bool initialised = mpg123_init() == MPG123_OK;
        if (!initialised)
            return false;

        int error = MPG123_OK;
        handle = mpg123_new (nullptr, &error);
        if (handle == nullptr)
            return false;

        // Gapless mode trims the encoder's padding at both ends when the file carries the
        // information for it.
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        // Float output at the file's own rate and channel count, whatever they are.
        mpg123_format_none (handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates (&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        // The callbacks must be in place before the handle is opened, and input comes back to them
        // as their stream argument. No cleanup callback is given, because the reader owns the
        // stream. A failure here leaves the handle to the destructor.
        if (mpg123_replace_reader_handle (handle, &readCallback, &seekCallback, nullptr) != MPG123_OK
            || mpg123_open_handle (handle, input) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0
            || channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32)
            return false;
        // Only the format chosen now may come out, so a damaged frame cannot change it mid-song.
        mpg123_format_none (handle);
        mpg123_format (handle, rate, channels, encoding);

        // The scan counts the frames, so the length is exact and seeks land on the sample.
        if (mpg123_scan (handle) != MPG123_OK)
            return false;
        // Counted in samples per channel; an error is negative, so one test rejects both errors
        // and empty files.
        const auto samples = mpg123_length (handle);
        if (samples <= 0)
            return false;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        // Tells callers that the int buffers passed to readSamples() really hold floats, which is
        // why it casts them.
        usesFloatingPointData = true;
        lengthInSamples = (juce::int64) samples;
        position = 0;
        return true;
    }

    // Returns true even when seeking or decoding fails, and fills what it could not decode with
    // silence. Null destination channels are skipped.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto channels = (int) numChannels;
        auto clearFrom = [&] (int done)
        {
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    juce::FloatVectorOperations::clear (
                        reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done, numSamples - done);
        };

        // Reads that follow on from each other need no seek: after 512 frames from 0, position is
        // 512 and a read from there goes straight to decoding.
        if (startSampleInFile != position)
        {
            if (startSampleInFile < 0 || startSampleInFile >= lengthInSamples
                || mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET) < 0)
            {
                clearFrom (0);
                position = -1; // unknown: the next read seeks again
                return true;
            }
            position = startSampleInFile;
        }

        int done = 0;
        while (done < numSamples)
        {
            // Long reads go in pieces, which bounds the buffer: 10000 frames are asked for as
            // 4096, 4096 and 1808.
            const auto wanted = (size_t) juce::jmin (numSamples - done, blockFrames);
            interleaved.resize (wanted * (size_t) channels);
            size_t bytes = 0;
            const auto result =
                mpg123_read (handle, interleaved.data(), wanted * (size_t) channels * sizeof (float), &bytes);
            // A frame is one sample of every channel, so 32768 bytes of stereo floats are 4096
            // frames.
            const auto frames = (int) (bytes / (sizeof (float) * (size_t) channels));

            for (int c = 0; c < numDestChannels; ++c)
            {
                if (destChannels[c] == nullptr)
                    continue;
                auto* out = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done;
                // Destination channels beyond the file's repeat its last one, so a mono file fills
                // both sides of a stereo buffer.
                const auto source = juce::jmin (c, channels - 1);
                for (int i = 0; i < frames; ++i)
                    out[i] = interleaved[(size_t) (i * channels + source)];
            }
            done += frames;
            position += frames;

            // Tested after the copy, because the call that reports the end or an error can still
            // have delivered samples.
            if (frames == 0 || (result != MPG123_OK && result != MPG123_NEW_FORMAT))
                break; // the end, or a stream too damaged to go on: the rest is silence
        }
        if (done < numSamples)
            clearFrom (done);
        return true;
    }

private:
    static constexpr int blockFrames = 4096;

    static mpg123_ssize_t readCallback (void* stream, void* buffer, size_t bytes)
    {
        auto* in = static_cast<juce::InputStream*> (stream);
        // The stream's read takes an int, so a larger request is cut to fit.
        return (mpg123_ssize_t) in->read (buffer, (int) juce::jmin (bytes, (size_t) INT_MAX));
    }

    // Gives the library the new absolute position, or -1 on failure. For a 1000-byte stream,
    // SEEK_END with offset -128 goes to 872; with an unknown length it fails.
    static off_t seekCallback (void* stream, off_t offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (stream);
        juce::int64 target = -1;
        if (whence == SEEK_SET)
            target = offset;
        else if (whence == SEEK_CUR)
            target = in->getPosition() + offset;
        else if (whence == SEEK_END && in->getTotalLength() >= 0)
            target = in->getTotalLength() + offset;
        if (target < 0 || !in->setPosition (target))
            return -1;
        return (off_t) in->getPosition();
    }

    mpg123_handle* handle = nullptr;
    juce::int64 position = 0; // the decoder's next sample, -1 after a failed seek
    std::vector<float> interleaved;
};
} // namespace

Mp3Format::Mp3Format() : AudioFormat (mp3FormatName, ".mp3") {}

juce::Array<int> Mp3Format::getPossibleSampleRates()
{
    // The sample rates of MPEG-1, 2 and 2.5 audio. open() does not use this list but asks the
    // library for its rates.
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mp3Format::getPossibleBitDepths()
{
    return { 32 };
}

juce::AudioFormatReader* Mp3Format::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
{
    if (source == nullptr)
        return nullptr;

    // The reader owns source from here on, so a failed open deletes the stream along with the
    // reader unless input is cleared first.
    auto reader = std::make_unique<Mp3Reader> (source);
    if (reader->open())
        return reader.release();

    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps its stream
    return nullptr;
}
} // namespace songs
