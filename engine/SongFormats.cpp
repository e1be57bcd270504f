#include "engine/SongFormats.h"

#include "engine/OpusFormat.h"
#include "engine/StemMix.h"

#include "core/SettingsFile.h"
#include "engine/Mp3Format.h"

#include <array>
#include <cmath>
#include <cstring>

namespace songs
{
namespace
{
/** True unless a chunk of an AIFF file other than its sound data claims more bytes than
    the file has left, or a marker or comment chunk claims more entries than its length
    can hold. The framework's reader reads every claimed entry, past the chunk's end and
    the file's, and files each in its metadata: seconds for a 556-byte file claiming
    32,294 comments in an 8-byte chunk, and for a 200-byte one whose comment chunk
    claims 4 GB and 65,535 comments (both found by fuzzing). It also allocates what an
    instrument chunk claims. Every entry takes at least 8 bytes. */
bool aiffChunksFit (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();
    auto readId = [&in]
    {
        std::array<char, 4> id {};
        in.read (id.data(), 4);
        return id;
    };
    auto is = [] (const std::array<char, 4>& id, const char* name) { return std::memcmp (id.data(), name, 4) == 0; };

    bool fits = true;
    if (total >= 0 && is (readId(), "FORM"))
    {
        const auto formEnd = in.getPosition() + (juce::int64) (juce::uint32) in.readIntBigEndian();
        const auto type = readId();
        for (int chunk = 0; (is (type, "AIFF") || is (type, "AIFC")) && chunk < 100000 && ! in.isExhausted()
                            && in.getPosition() + 8 <= formEnd;
             ++chunk)
        {
            const auto id = readId();
            const auto length = (juce::int64) (juce::uint32) in.readIntBigEndian();
            const auto body = in.getPosition();
            if (! is (id, "SSND") && length > total - body)
            {
                fits = false;
                break;
            }
            if (is (id, "MARK") || is (id, "COMT"))
            {
                const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
                if (count * 8 > length - 2)
                {
                    fits = false;
                    break;
                }
            }
            if (! in.setPosition (body + length + (length & 1)))
                break;
        }
    }
    in.setPosition (start);
    return fits;
}

/** True unless the text of an "iXML" or "axml" chunk could make the framework's XML
    parser, which the WAV reader runs on it, recurse too deep: it is read only when it has
    valid UTF-8 with the plain shape within the limits, or with too few tags to nest deep
    and no entity declaration (the parser expands a self-referring one for ever). A chunk of ours never
    holds one; a recorder's metadata has a few levels. */
bool metadataXmlIsSafe (juce::InputStream& in, juce::int64 length)
{
    constexpr juce::int64 maxMetadataBytes = 4 * 1024 * 1024;
    constexpr int maxTagsOfAnyShape = 64;
    if (length > maxMetadataBytes)
        return false;
    juce::MemoryBlock body;
    in.readIntoMemoryBlock (body, (ssize_t) length);
    // The reader takes the bytes as UTF-8 unchecked, and its parser then runs past the end
    // of a broken sequence (found by fuzzing).
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (body.getData()), (int) body.getSize()))
        return false;
    const auto text = body.toString(); // as the reader makes it
    if (settings::hasSafeXmlShape (text))
        return true;
    if (text.containsIgnoreCase ("<!ENTITY"))
        return false;
    int tags = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && tags <= maxTagsOfAnyShape; ++p)
        tags += *p == '<' ? 1 : 0;
    return tags <= maxTagsOfAnyShape;
}

/** True unless a chunk of a RIFF WAV file other than its audio data claims more bytes
    than the file has left: the framework's reader allocates what a cue, list or sample
    chunk claims before reading it (4 GB for a 77-byte file; found by fuzzing). The data
    chunk may run short: the length is clamped to the file anyway. Also false for XML
    metadata the framework's parser cannot read safely (see metadataXmlIsSafe). */
bool wavChunksFit (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();
    std::array<char, 4> id {};
    auto is = [&id] (const char* name) { return std::memcmp (id.data(), name, 4) == 0; };

    bool fits = true;
    in.read (id.data(), 4);
    const bool littleEndian = is ("RIFF");
    if (total >= 0 && (littleEndian || is ("RIFX")))
    {
        in.readInt();
        in.read (id.data(), 4);
        for (int chunk = 0; is ("WAVE") && chunk < 100000 && in.getPosition() + 8 <= total; ++chunk)
        {
            in.read (id.data(), 4);
            const auto length = (juce::int64) (juce::uint32) (littleEndian ? in.readInt() : in.readIntBigEndian());
            const auto body = in.getPosition();
            if (! is ("data") && length > total - body)
            {
                fits = false;
                break;
            }
            if ((is ("iXML") || is ("axml")) && ! metadataXmlIsSafe (in, length))
            {
                fits = false;
                break;
            }
            if (! in.setPosition (body + length + (length & 1)))
                break;
            std::memcpy (id.data(), "WAVE", 4); // keep walking
        }
    }
    in.setPosition (start);
    return fits;
}

/** A format that is another one with its readers changed: everything else is the inner
    format's own. */
class WrappedFormat : public juce::AudioFormat
{
public:
    explicit WrappedFormat (std::unique_ptr<juce::AudioFormat> innerFormat)
        : AudioFormat (innerFormat->getFormatName(), innerFormat->getFileExtensions()), inner (std::move (innerFormat))
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return inner->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return inner->getPossibleBitDepths(); }
    bool canDoStereo() override { return inner->canDoStereo(); }
    bool canDoMono() override { return inner->canDoMono(); }
    bool isCompressed() override { return inner->isCompressed(); }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* out, double rate, unsigned int channels, int bits,
                                              const juce::StringPairArray& metadata, int quality) override
    {
        return inner->createWriterFor (out, rate, channels, bits, metadata, quality);
    }

protected:
    std::unique_ptr<juce::AudioFormat> inner;
};

/** A format that hands out its inner format's readers only for headers that pass the check. */
class GuardedPcmFormat final : public WrappedFormat
{
public:
    GuardedPcmFormat (std::unique_ptr<juce::AudioFormat> innerFormat, bool isAiff)
        : WrappedFormat (std::move (innerFormat)), aiff (isAiff)
    {
    }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override
    {
        if (source != nullptr && ! (aiff ? aiffChunksFit (*source) : wavChunksFit (*source)))
        {
            if (deleteStreamIfOpeningFails)
                delete source;
            return nullptr;
        }
        const auto streamBytes = source != nullptr ? source->getTotalLength() : -1;
        std::unique_ptr<juce::AudioFormatReader> reader (inner->createReaderFor (source, deleteStreamIfOpeningFails));
        if (reader != nullptr && isDecodablePcmHeader (*reader))
        {
            // A header may claim more frames than the file holds (the rest would read as
            // silence): the length is what the bytes can hold at most.
            const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
            if (streamBytes >= 0)
                reader->lengthInSamples = juce::jmin (reader->lengthInSamples, streamBytes / frameBytes);
            return reader.release();
        }
        if (reader == nullptr)
            return nullptr;

        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr; // the caller keeps its stream
        return nullptr;
    }

private:
    bool aiff;
};

/** A reader whose floating-point samples are always finite: a float WAV or AIFF may hold
    NaN or infinite values as data (found by fuzzing), which would reach the drum mix and
    the output. Each is read as silence. */
class FiniteSampleReader final : public juce::AudioFormatReader
{
public:
    explicit FiniteSampleReader (std::unique_ptr<juce::AudioFormatReader> innerReader)
        : AudioFormatReader (nullptr, innerReader->getFormatName()), inner (std::move (innerReader))
    {
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
        metadataValues = inner->metadataValues;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto ok =
            inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        if (usesFloatingPointData)
            for (int c = 0; c < numDestChannels; ++c)
                if (auto* samples = reinterpret_cast<float*> (destChannels[c]))
                    for (int i = startOffsetInDestBuffer; i < startOffsetInDestBuffer + numSamples; ++i)
                        if (! std::isfinite (samples[i]))
                            samples[i] = 0.0f;
        return ok;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> inner;
};

/** A song format: the inner format's readers, with finite samples only. */
class SongFormat final : public WrappedFormat
{
public:
    explicit SongFormat (std::unique_ptr<juce::AudioFormat> innerFormat) : WrappedFormat (std::move (innerFormat)) {}

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::AudioFormatReader> reader (inner->createReaderFor (source, deleteStreamIfOpeningFails));
        if (reader == nullptr)
            return nullptr;
        return new FiniteSampleReader (std::move (reader));
    }
};
} // namespace

bool isDecodablePcmHeader (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) (bits / 8);
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32) && reader.numChannels >= 1 && reader.numChannels <= 256
           && frameBytes <= 5760
           && std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0 && reader.lengthInSamples >= 0;
}

std::unique_ptr<juce::AudioFormat> guardedWavFormat()
{
    return std::make_unique<GuardedPcmFormat> (std::make_unique<juce::WavAudioFormat>(), false);
}

std::unique_ptr<juce::AudioFormat> guardedAiffFormat()
{
    return std::make_unique<GuardedPcmFormat> (std::make_unique<juce::AiffAudioFormat>(), true);
}

namespace
{
void registerFileFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new SongFormat (guardedWavFormat()), true);
    formats.registerFormat (new SongFormat (guardedAiffFormat()), false);
    formats.registerFormat (new SongFormat (std::make_unique<juce::FlacAudioFormat>()), false);
    formats.registerFormat (new SongFormat (std::make_unique<juce::OggVorbisAudioFormat>()), false);
    // The framework's own MP3 decoder writes out of bounds on damaged files; it is not
    // built into the program at all.
    formats.registerFormat (new SongFormat (std::make_unique<Mp3Format>()), false);
#if TISKALON_OPUS
    formats.registerFormat (new SongFormat (std::make_unique<OpusFormat>()), false);
#endif
}
} // namespace

void registerSongFormats (juce::AudioFormatManager& formats)
{
    registerFileFormats (formats);
    // A song folder's stems are read by the formats above, never by a folder's format.
    formats.registerFormat (songFolderFormat (registerFileFormats).release(), false);
}
} // namespace songs
