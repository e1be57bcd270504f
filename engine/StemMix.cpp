#include "engine/StemMix.h"

#include "engine/SongFolder.h"

#include <cmath>

namespace songs
{
namespace
{
/** The stems of one folder summed into two channels, as float. Stems whose rate differs
    from the first one's are left out: they would play at the wrong speed. */
class StemMixReader final : public juce::AudioFormatReader
{
public:
    StemMixReader (juce::InputStream* entry, std::vector<std::unique_ptr<juce::AudioFormatReader>> readers,
                   std::vector<bool> drums)
        : AudioFormatReader (entry, "Song folder"), stems (std::move (readers)), isDrum (std::move (drums))
    {
        sampleRate = stems.front()->sampleRate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 2;
        for (const auto& s : stems)
            lengthInSamples = std::max (lengthInSamples, s->lengthInSamples);
        scratch.setSize (2, 8192);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        float* out[2] = {};
        for (int c = 0; c < std::min (numDestChannels, 2); ++c)
            if (destChannels[c] != nullptr)
            {
                out[c] = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
                juce::FloatVectorOperations::clear (out[c], numSamples);
            }
        for (int c = 2; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer,
                                                    numSamples);

        const bool muteDrums = songfolder::areDrumStemsMuted();
        if (scratch.getNumSamples() < numSamples)
            scratch.setSize (2, numSamples, false, false, true);
        for (size_t i = 0; i < stems.size(); ++i)
        {
            if (muteDrums && isDrum[i])
                continue;
            auto& stem = *stems[i];
            if (startSampleInFile >= stem.lengthInSamples)
                continue;
            scratch.clear();
            stem.read (scratch.getArrayOfWritePointers(), 2, startSampleInFile, numSamples);
            // A mono stem is read into its first channel: it plays in the middle.
            const int right = stem.numChannels > 1 ? 1 : 0;
            for (int c = 0; c < 2; ++c)
                if (out[c] != nullptr)
                    juce::FloatVectorOperations::add (out[c], scratch.getReadPointer (c == 0 ? 0 : right), numSamples);
        }
        for (auto* o : out)
            if (o != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    if (! std::isfinite (o[i]))
                        o[i] = 0.0f;
        return true;
    }

private:
    std::vector<std::unique_ptr<juce::AudioFormatReader>> stems;
    std::vector<bool> isDrum;
    juce::AudioBuffer<float> scratch;
};

class SongFolderFormat final : public juce::AudioFormat
{
public:
    explicit SongFolderFormat (std::function<void (juce::AudioFormatManager&)> registerStems)
        : AudioFormat ("Song folder", ".ini .mid .chart")
    {
        registerStems (stemFormats);
    }

    bool canHandleFile (const juce::File& file) override { return songfolder::isEntryName (file.getFileName()); }
    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return false; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::InputStream> owned (source);
        auto* fileStream = dynamic_cast<juce::FileInputStream*> (source);
        std::optional<songfolder::SongFolder> folder;
        if (fileStream != nullptr && songfolder::isEntryName (fileStream->getFile().getFileName()))
            folder = songfolder::readSongFolder (fileStream->getFile().getParentDirectory());

        std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
        std::vector<bool> drums;
        if (folder)
            for (const auto& stem : folder->stems)
            {
                std::unique_ptr<juce::AudioFormatReader> r (stemFormats.createReaderFor (stem));
                if (r == nullptr || r->numChannels < 1 || ! (r->sampleRate > 0.0) || r->lengthInSamples <= 0)
                    continue;
                if (! readers.empty() && r->sampleRate != readers.front()->sampleRate)
                    continue;
                readers.push_back (std::move (r));
                drums.push_back (songfolder::isDrumStemName (stem.getFileName()));
            }
        if (readers.empty())
        {
            if (! deleteStreamIfOpeningFails)
                owned.release();
            return nullptr;
        }
        return new StemMixReader (owned.release(), std::move (readers), std::move (drums));
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    juce::AudioFormatManager stemFormats;
};
} // namespace

std::unique_ptr<juce::AudioFormat> songFolderFormat (std::function<void (juce::AudioFormatManager&)> registerStems)
{
    return std::make_unique<SongFolderFormat> (std::move (registerStems));
}
} // namespace songs
