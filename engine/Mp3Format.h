#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace songs
{
/** MP3 decoding through libmpg123, the decoder the Linux audio world relies on:
    hostile files are refused or played, never decoded out of bounds. The reader
    knows the exact length from a scan of the frames (the encoder's delay and
    padding removed where the file's LAME/Xing header gives them) and seeks to the
    sample, as the player's loop and seek need. Read only; nothing is written. */
class Mp3Format final : public juce::AudioFormat
{
public:
    Mp3Format();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader, or nullptr for a stream that is not an MP3 the decoder can play. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};
} // namespace songs
