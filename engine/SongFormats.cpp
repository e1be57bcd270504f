#include "engine/SongFormats.h"

#include "engine/Mp3Format.h"

#include <cmath>

namespace songs
{
namespace
{
/** A format that hands out its inner format's readers only for headers that pass the check. */
class GuardedPcmFormat final : public juce::AudioFormat
{
public:
    explicit GuardedPcmFormat (std::unique_ptr<juce::AudioFormat> innerFormat)
        : AudioFormat (innerFormat->getFormatName(), innerFormat->getFileExtensions()), inner (std::move (innerFormat))
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return inner->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return inner->getPossibleBitDepths(); }
    bool canDoStereo() override { return inner->canDoStereo(); }
    bool canDoMono() override { return inner->canDoMono(); }
    bool isCompressed() override { return inner->isCompressed(); }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::AudioFormatReader> reader (inner->createReaderFor (source, deleteStreamIfOpeningFails));
        if (reader == nullptr || isDecodablePcmHeader (*reader))
            return reader.release();

        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr; // the caller keeps its stream
        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* out, double rate, unsigned int channels, int bits,
                                              const juce::StringPairArray& metadata, int quality) override
    {
        return inner->createWriterFor (out, rate, channels, bits, metadata, quality);
    }

private:
    std::unique_ptr<juce::AudioFormat> inner;
};
} // namespace

bool isDecodablePcmHeader (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) (bits / 8);
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32) && reader.numChannels >= 1 && frameBytes <= 5760
           && std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0 && reader.lengthInSamples >= 0;
}

std::unique_ptr<juce::AudioFormat> guardedWavFormat()
{
    return std::make_unique<GuardedPcmFormat> (std::make_unique<juce::WavAudioFormat>());
}

std::unique_ptr<juce::AudioFormat> guardedAiffFormat()
{
    return std::make_unique<GuardedPcmFormat> (std::make_unique<juce::AiffAudioFormat>());
}

void registerSongFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (guardedWavFormat().release(), true);
    formats.registerFormat (guardedAiffFormat().release(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    // The framework's own MP3 decoder writes out of bounds on damaged files; it is not
    // built into the program at all.
    formats.registerFormat (new Mp3Format(), false);
}
} // namespace songs
