// Arbitrary bytes as a song in each of the song formats (the first byte chooses which):
// opening, the length, reading through the file in blocks and seeking must stay within
// the readers' promises: no crash, no hang, a sane header, finite samples, silence past
// the end.

#include "FuzzSupport.h"

#include "engine/SongFormats.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using fuzzsupport::check;
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        songs::registerSongFormats (formats);
    if (size < 1)
        return 0;

    auto* format = formats.getKnownFormat ((int) (data[0] % (std::uint8_t) formats.getNumKnownFormats()));
    std::unique_ptr<juce::AudioFormatReader> reader (
        format->createReaderFor (new juce::MemoryInputStream (data + 1, size - 1, false), true));
    if (reader == nullptr)
        return 0;

    check (reader->numChannels >= 1 && reader->numChannels <= 256, "channel count");
    check (std::isfinite (reader->sampleRate) && reader->sampleRate > 0.0, "sample rate");
    check (reader->lengthInSamples >= 0, "length");

    // At most this much is decoded per input, so a lying length cannot stall the run.
    constexpr int blockFrames = 4096, maxFrames = 1 << 18;
    const auto channels = (int) juce::jmin (reader->numChannels, 8u);
    juce::AudioBuffer<float> block (channels, blockFrames);
    auto readAndCheck = [&] (juce::int64 start, int frames)
    {
        block.clear();
        reader->read (&block, 0, frames, start, true, channels > 1);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                check (std::isfinite (block.getSample (c, i)), "finite samples");
    };

    const auto length = reader->lengthInSamples;
    for (juce::int64 at = 0; at < juce::jmin<juce::int64> (length, maxFrames); at += blockFrames)
        readAndCheck (at, (int) juce::jmin<juce::int64> (blockFrames, length - at));

    // Seeks back, into the middle and to the end, then past it: silence there.
    for (const auto at : { length / 2, (juce::int64) 0, juce::jmax<juce::int64> (0, length - 100) })
        readAndCheck (at, (int) juce::jmin<juce::int64> (1024, juce::jmax<juce::int64> (1, length - at)));
    block.clear();
    reader->read (&block, 0, 256, length + 10, true, channels > 1);
    check (block.getMagnitude (0, 256) == 0.0f, "silence past the end");
    return 0;
}
