#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace songs
{
/** Ogg Opus decoding through libopusfile, the reference decoder made for untrusted
    streams: song folders ship their stems as .opus. Opus always decodes at 48 kHz; the
    reader gives two channels (a mono stream in both) with the exact length and seeks to
    the sample. Read only. */
class OpusFormat final : public juce::AudioFormat
{
public:
    OpusFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader, or nullptr for a stream that is not Ogg Opus. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};
} // namespace songs
