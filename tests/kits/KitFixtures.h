#pragma once

#include "core/AppDataFolder.h"
#include "support/ScopedAppDataFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

/** Fixtures written by the tests themselves: temporary folders, WAV files and kits. */
namespace kitfixtures
{
/** A fresh folder under the system's temporary directory, removed again on destruction. */
class TempFolder
{
public:
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tiskalon-kits-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const char* rel) const { return folder.getChildFile (rel); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

/** Points the data folder at a temporary folder for one test. */
class ScopedAppData
{
public:
    juce::File file (const char* name) const { return appdata::appDataFile (name); }

private:
    TempFolder temp;
    testsupport::ScopedAppDataFolder scoped { temp.get().getChildFile ("data") };
};

/** Writes channels (all the same length) as a WAV file; 32 bits means float data. */
inline bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate,
                      int bitsPerSample = 16)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    std::vector<const float*> ptrs;
    for (auto& c : channels)
        ptrs.push_back (c.data());
    return writer->writeFromFloatArrays (ptrs.data(), (int) ptrs.size(),
                                         channels.empty() ? 0 : (int) channels[0].size());
}

/** A decaying sine burst: a drum-like hit of the given length. */
inline std::vector<float> hit (int frames, float amplitude = 0.5f, double sampleRate = 48000.0, double hz = 180.0)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = amplitude * (float) (std::exp (-i / (0.2 * sampleRate)) *
                                             std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate));
    if (frames > 0)
        x[0] = amplitude; // a defined peak and onset at the first frame
    return x;
}

/** A mono hit written as a WAV file. */
inline bool writeHit (const juce::File& file, int frames = 4800, double sampleRate = 48000.0, float amplitude = 0.5f)
{
    return writeWav (file, { hit (frames, amplitude, sampleRate) }, sampleRate);
}
} // namespace kitfixtures
