#include "kits/KitLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace kits
{
namespace
{
constexpr const char* slotFolders[slot::count] = {"crash1", "crash2", "hihat", "ride",  "tom1",       "tom2",
                                                  "snare",  "tom3",   "kick",  "pedal", "hihat_open", "hihat_half"};
constexpr const char* layerFolders[layer::count] = {"soft", "medium", "hard"};

constexpr float minLoudness = 0.000001f;
constexpr float minPeak = 0.00001f;
constexpr double maxGain = 8.0;
constexpr double peakCeiling = 0.98;

std::filesystem::path toPath (const juce::File& f)
{
    return std::filesystem::u8path (f.getFullPathName ().toStdString ());
}

bool wavExtension (const std::string& name)
{
    auto dot = name.find_last_of ('.');
    if (dot == std::string::npos || dot == 0)
        return false; // no dot, or a name whose only dot leads it
    if (name.find_first_not_of ('.') == std::string::npos)
        return false; // ".", "..", "..."
    if (name.size () - dot != 4)
        return false;
    auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? char (c - 'A' + 'a') : c; };
    return lower (name[dot + 1]) == 'w' && lower (name[dot + 2]) == 'a' && lower (name[dot + 3]) == 'v';
}

/** Largest absolute value as its bit pattern; patterns at or above the exponent mask
    mean a value that is not finite. Integer maxima keep NaNs visible, which float
    comparisons would drop, and the fixed-width inner loop lets the compiler use vectors. */
std::uint32_t maxAbsBits (const float* x, int n) noexcept
{
    constexpr int width = 16;
    std::uint32_t acc[width] = {};
    int i = 0;

    for (; i + width <= n; i += width)
    {
        std::uint32_t bits[width];
        std::memcpy (bits, x + i, sizeof (bits));
        for (int k = 0; k < width; ++k)
            acc[k] = std::max (acc[k], bits[k] & 0x7fffffffu);
    }

    std::uint32_t m = 0;
    for (int k = 0; k < width; ++k)
        m = std::max (m, acc[k]);

    for (; i < n; ++i)
    {
        std::uint32_t b;
        std::memcpy (&b, x + i, sizeof (b));
        m = std::max (m, b & 0x7fffffffu);
    }
    return m;
}

/** Hands short reads up as failures: the framework's readers pad a file that ends
    before its header says it should with silence, which would let a truncated file
    pass for a complete one. Armed once the header has been parsed. */
class TruncationCheckingStream final : public juce::InputStream
{
public:
    explicit TruncationCheckingStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    void arm () noexcept { armed = true; }
    bool hitEnd () const noexcept { return shortRead; }

    juce::int64 getTotalLength () override { return source->getTotalLength (); }
    bool isExhausted () override { return source->isExhausted (); }
    juce::int64 getPosition () override { return source->getPosition (); }
    bool setPosition (juce::int64 pos) override { return source->setPosition (pos); }

    int read (void* dest, int numBytes) override
    {
        auto got = source->read (dest, numBytes);
        if (armed && got < numBytes)
            shortRead = true;
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool armed = false, shortRead = false;
};

/** State reused across the files of one load, so decoding writes into memory that
    is already mapped and the new entries are allocated only for accepted files. */
struct Reader
{
    juce::AudioFormatManager formats;
    juce::AudioBuffer<float> scratch;

    Reader () { formats.registerBasicFormats (); }

    bool accept (const juce::File& file, SampleEntry& out)
    {
        auto fileStream = std::make_unique<juce::FileInputStream> (file);
        if (!fileStream->openedOk ())
            return false;

        auto checking = std::make_unique<TruncationCheckingStream> (std::move (fileStream));
        auto* stream = checking.get ();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (checking)));
        if (reader == nullptr)
            return false;

        const auto length = reader->lengthInSamples;
        const auto rate = reader->sampleRate;
        if (!(length >= 2 && rate > 0.0 && (double)length <= maxSampleSeconds * rate && length <= maxSampleFrames))
            return false;

        const auto n = (int)length;
        scratch.setSize (2, n, false, false, true);
        stream->arm ();
        if (!reader->read (&scratch, 0, n, 0, true, true) || stream->hitEnd ())
            return false;

        // The buffer read duplicates a mono file's channel, so right = left here.
        const float* l = scratch.getReadPointer (0);
        const float* r = scratch.getReadPointer (1);
        auto a = analyseAttack (l, r, n, rate);
        if (!(std::isfinite (a.loudness) && std::isfinite (a.peak) && a.loudness > minLoudness && a.peak > minPeak))
            return false;

        out.left.assign (l, l + n);
        out.right.assign (r, r + n);
        out.sampleRate = rate;
        out.loudness = a.loudness;
        out.peak = a.peak;
        out.gain = 1.0f;
        return true;
    }
};
} // namespace

const char* slotFolderName (int soundSlot) noexcept
{
    return soundSlot >= 0 && soundSlot < slot::count ? slotFolders[soundSlot] : "";
}

const char* layerFolderName (int velocityLayer) noexcept
{
    return velocityLayer >= 0 && velocityLayer < layer::count ? layerFolders[velocityLayer] : "";
}

bool hasWavExtension (const juce::String& fileName)
{
    return wavExtension (fileName.toStdString ());
}

bool isKitFolder (const juce::File& folder)
{
    if (folder.getFullPathName ().isEmpty ())
        return false;

    std::error_code ec;
    const auto root = toPath (folder);
    if (!std::filesystem::is_directory (root, ec))
        return false;

    for (int s = 0; s < slot::count; ++s)
    {
        for (int l = 0; l < layer::count; ++l)
        {
            const auto dir = root / slotFolders[s] / layerFolders[l];
            std::filesystem::directory_iterator it (dir, ec);
            if (ec)
                continue;

            for (const std::filesystem::directory_iterator end; it != end; it.increment (ec))
            {
                if (ec)
                    break;
                std::error_code typeError;
                if (it->is_regular_file (typeError) && wavExtension (it->path ().filename ().u8string ()))
                    return true;
            }
        }
    }
    return false;
}

std::vector<juce::File> layerFiles (const juce::File& layerFolder)
{
    std::vector<std::pair<std::string, juce::File>> named;

    std::error_code ec;
    std::filesystem::directory_iterator it (toPath (layerFolder), ec);
    if (!ec)
    {
        for (const std::filesystem::directory_iterator end; it != end; it.increment (ec))
        {
            if (ec)
                break;
            std::error_code typeError;
            if (!it->is_regular_file (typeError))
                continue;
            auto name = it->path ().filename ().u8string ();
            if (wavExtension (name))
                named.emplace_back (name, layerFolder.getChildFile (juce::String::fromUTF8 (name.c_str ())));
        }
    }

    // Byte order of UTF-8 text is code-point order.
    std::sort (named.begin (), named.end (), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<juce::File> files;
    files.reserve (named.size ());
    for (auto& n : named)
        files.push_back (n.second);
    return files;
}

AttackAnalysis analyseAttack (const float* left, const float* right, int numFrames, double sampleRate) noexcept
{
    if (numFrames < 2 || !std::isfinite (sampleRate) || sampleRate <= 0.0)
        return {};

    const auto bits = std::max (maxAbsBits (left, numFrames), maxAbsBits (right, numFrames));
    if (bits >= 0x7f800000u) // infinity or NaN somewhere
        return {};

    float peak;
    std::memcpy (&peak, &bits, sizeof (peak));
    if (peak <= minPeak)
        return {};

    const float threshold = 0.03f * peak;
    int onset = 0;
    while (onset < numFrames && std::max (std::abs (left[onset]), std::abs (right[onset])) < threshold)
        ++onset;

    const auto window = (int)std::max (1.0, std::min (0.08 * sampleRate, (double)numFrames));
    const int m = std::min (window, numFrames - onset);

    double sum = 0.0;
    for (int i = onset; i < onset + m; ++i)
        sum += (double)left[i] * left[i] + (double)right[i] * right[i];

    return {(float)std::sqrt (sum / (2.0 * m)), peak};
}

bool isValidForBalancing (const SampleEntry& e) noexcept
{
    return std::isfinite (e.loudness) && std::isfinite (e.peak) && e.loudness > minLoudness && e.peak > minPeak;
}

double referenceLoudness (const std::array<std::vector<SampleEntry>, layer::count>& slotLists)
{
    std::vector<double> values;
    for (int l = layer::hard; l >= layer::soft && values.empty (); --l)
        for (auto& e : slotLists[(size_t)l])
            if (isValidForBalancing (e))
                values.push_back (e.loudness);

    if (values.empty ())
        return 0.0;

    std::sort (values.begin (), values.end ());
    const auto count = values.size ();
    double reference = (count % 2 == 1) ? values[count / 2] : 0.5 * (values[count / 2 - 1] + values[count / 2]);

    for (auto& list : slotLists)
        for (auto& e : list)
            if (isValidForBalancing (e))
                reference = std::min ({reference, maxGain * e.loudness, peakCeiling * e.loudness / e.peak});

    return reference;
}

void balanceSlot (std::array<std::vector<SampleEntry>, layer::count>& slotLists)
{
    const auto reference = referenceLoudness (slotLists);
    const bool usable = std::isfinite (reference) && reference > 0.0;

    for (auto& list : slotLists)
        for (auto& e : list)
            e.gain = (usable && isValidForBalancing (e))
                         ? (float)std::min ({reference / e.loudness, maxGain, peakCeiling / e.peak})
                         : 1.0f;
}

KitReadResult readKitSamples (const juce::File& folder)
{
    KitReadResult result;
    Reader reader;

    if (folder.getFullPathName ().isNotEmpty ())
    {
        for (int s = 0; s < slot::count; ++s)
        {
            for (int l = 0; l < layer::count; ++l)
            {
                auto& list = result.bank.lists[(size_t)s][(size_t)l];
                const auto layerFolder = folder.getChildFile (slotFolders[s]).getChildFile (layerFolders[l]);

                for (auto& file : layerFiles (layerFolder))
                {
                    if ((int)list.size () >= maxSamplesPerLayer)
                        break;

                    SampleEntry entry;
                    if (reader.accept (file, entry))
                    {
                        list.push_back (std::move (entry));
                        ++result.accepted;
                    }
                }
            }
        }
    }

    if (result.accepted == 0)
    {
        result.message = noSamplesMessage;
        return result;
    }

    for (auto& slotLists : result.bank.lists)
        balanceSlot (slotLists);

    result.message = juce::String (result.accepted) + " samples cargados";
    return result;
}
} // namespace kits
