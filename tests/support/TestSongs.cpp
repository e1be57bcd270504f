#include "support/TestSongs.h"

#include <cmath>

namespace testsongs
{
TempFolder::TempFolder()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("tiskalon-songs-" + juce::String::toHexString (juce::Random().nextInt64()),
                                           "", false);
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

float ramp (int, juce::int64 frame, double sampleRate)
{
    return (float) (0.02 * (double) frame / sampleRate);
}

float sine (int, juce::int64 frame, double sampleRate)
{
    return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) frame / sampleRate));
}

bool writeSong (const juce::File& target, double sampleRate, double seconds, int channels, const Signal& signal,
                int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits = bitsPerSample;
    int quality = 0;

    if (target.hasFileExtension ("wav"))
    {
        format = std::make_unique<juce::WavAudioFormat>();
    }
    else if (target.hasFileExtension ("aiff"))
    {
        format = std::make_unique<juce::AiffAudioFormat>();
    }
    else if (target.hasFileExtension ("flac"))
    {
        format = std::make_unique<juce::FlacAudioFormat>();
    }
    else if (target.hasFileExtension ("ogg"))
    {
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        bits = 16;
        quality = format->getQualityOptions().size() - 1;
    }
    else
    {
        return false;
    }

    target.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (target));

    if (! static_cast<juce::FileOutputStream*> (stream.get())->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, quality));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    const auto total = (juce::int64) std::llround (seconds * sampleRate);
    constexpr int chunk = 4096;
    juce::AudioBuffer<float> buffer (channels, chunk);

    for (juce::int64 start = 0; start < total; start += chunk)
    {
        const int n = (int) juce::jmin ((juce::int64) chunk, total - start);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, signal (c, start + i, sampleRate));

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }

    return true;
}

bool encodeMp3 (const juce::File& wavSource, const juce::File& target)
{
    juce::ChildProcess lame;

    if (! lame.start (
            juce::StringArray { "lame", "--quiet", "-b", "128", wavSource.getFullPathName(), target.getFullPathName() },
            0))
        return false;

    if (! lame.waitForProcessToFinish (60000))
    {
        lame.kill();
        return false;
    }

    return lame.getExitCode() == 0 && target.existsAsFile() && target.getSize() > 0;
}
} // namespace testsongs
