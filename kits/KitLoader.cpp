#include "kits/KitLoader.h"

#include "core/RegularFileRead.h"
#include "engine/SongFormats.h"
#include "engine/dsp/Kernels.h"
#include "kits/KitImport.h"
#include "kits/KitManifest.h"
#include "kits/KitResampler.h"
#include "midi/Articulation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <thread>

namespace kits
{
namespace
{
constexpr const char* slotFolders[slot::count] = { "crash1", "crash2", "hihat", "ride",  "tom1",       "tom2",
                                                   "snare",  "tom3",   "kick",  "pedal", "hihat_open", "hihat_half" };
constexpr const char* layerFolders[layer::count] = { "soft", "medium", "hard" };

constexpr float minLoudness = 0.000001f;
constexpr float minPeak = 0.00001f;
constexpr double maxGain = 8.0;
constexpr double peakCeiling = 0.98;

std::filesystem::path toPath (const juce::File& f)
{
    return std::filesystem::u8path (f.getFullPathName().toStdString());
}

bool wavExtension (const std::string& name)
{
    auto dot = name.find_last_of ('.');
    if (dot == std::string::npos || dot == 0)
        return false; // no dot, or a name whose only dot leads it
    if (name.find_first_not_of ('.') == std::string::npos)
        return false; // ".", "..", "..."
    if (name.size() - dot != 4)
        return false;
    auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? char (c - 'A' + 'a') : c; };
    return lower (name[dot + 1]) == 'w' && lower (name[dot + 2]) == 'a' && lower (name[dot + 3]) == 'v';
}

/** Peak of the absolute values of a channel, and whether any value is not finite. This
    runs over every decoded frame, so it is a vector kernel. */
struct PeakScan
{
    float peak = 0.0f;
    bool nonFinite = false;
};

void scanChannel (const float* x, int n, PeakScan& s) noexcept
{
    std::int64_t nonFinite = 0;
    dsp::kernels().scanPeak (x, n, s.peak, nonFinite);
    s.nonFinite = s.nonFinite || nonFinite != 0;
}

/** Loudness of the attack once the peak is known: the RMS of both channels over the
    80 ms from the first frame that reaches 3 % of the peak. */
float attackLoudness (const float* left, const float* right, int numFrames, double sampleRate, float peak) noexcept
{
    const float threshold = 0.03f * peak;
    int onset = 0;
    while (onset < numFrames && std::max (std::abs (left[onset]), std::abs (right[onset])) < threshold)
        ++onset;

    const auto window = (int) std::max (1.0, std::min (0.08 * sampleRate, (double) numFrames));
    const int m = std::min (window, numFrames - onset);

    double sum = 0.0;
    for (int i = onset; i < onset + m; ++i)
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];

    return (float) std::sqrt (sum / (2.0 * m));
}

/** Hands short reads up as failures: the framework's readers pad a file that ends
    before its header says it should with silence, which would let a truncated file
    pass for a complete one. Armed once the header has been parsed. */
class TruncationCheckingStream final : public juce::InputStream
{
public:
    explicit TruncationCheckingStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    void arm() noexcept { armed = true; }
    bool hitEnd() const noexcept { return shortRead; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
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

/** State reused across the files of one load. Files are decoded in blocks small enough
    to stay in the processor's cache, so the peak scan and the copy into the entry read
    data that was just written, and the entry's memory is written once. */
struct Reader
{
    static constexpr int blockFrames = 8192;

    juce::AudioFormatManager formats;
    juce::AudioBuffer<float> block { 2, blockFrames };

    // Only the WAV decoder: kit files are chosen by their ".wav" name, and the framework's
    // MP3 decoder writes past its buffers on some malformed input, which a file named
    // .wav must not be able to reach.
    // The same header check as songs: see songs::isDecodablePcmHeader.
    Reader() { formats.registerFormat (songs::guardedWavFormat().release(), true); }

    bool accept (const juce::File& file, SampleEntry& out)
    {
        // A FIFO named .wav in a kit would block the loading worker in its open for ever.
        if (! settings::isRegularFile (file))
            return false;
        auto fileStream = std::make_unique<juce::FileInputStream> (file);
        if (! fileStream->openedOk())
            return false;

        auto checking = std::make_unique<TruncationCheckingStream> (std::move (fileStream));
        auto* stream = checking.get();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (checking)));
        if (reader == nullptr)
            return false;

        const auto length = reader->lengthInSamples;
        const auto rate = reader->sampleRate;
        if (! (length >= 2 && rate > 0.0 && (double) length <= maxSampleSeconds * rate && length <= maxSampleFrames))
            return false;

        const auto n = (int) length;
        // A mono file is kept once: its right channel is its left.
        out.mono = reader->numChannels == 1;
        out.left.clear();
        out.right.clear();
        out.left.reserve ((size_t) n);
        if (! out.mono)
            out.right.reserve ((size_t) n);

        PeakScan scan;
        stream->arm();
        for (int pos = 0; pos < n; pos += blockFrames)
        {
            const int len = std::min (blockFrames, n - pos);
            if (! reader->read (&block, 0, len, pos, true, ! out.mono) || stream->hitEnd())
                return false;

            const float* l = block.getReadPointer (0);
            scanChannel (l, len, scan);
            out.left.insert (out.left.end(), l, l + len);
            if (! out.mono)
            {
                const float* r = block.getReadPointer (1);
                scanChannel (r, len, scan);
                out.right.insert (out.right.end(), r, r + len);
            }
        }

        if (! std::isfinite (rate) || scan.nonFinite || scan.peak <= minPeak)
            return false;

        const float loudness = attackLoudness (out.left.data(), out.rightData(), n, rate, scan.peak);
        if (! (std::isfinite (loudness) && loudness > minLoudness))
            return false;

        out.sampleRate = rate;
        out.loudness = loudness;
        out.peak = scan.peak;
        out.gain = 1.0f;
        return true;
    }
};
} // namespace

const char* slotFolderName (int soundSlot) noexcept
{
    return soundSlot >= 0 && soundSlot < slot::count ? slotFolders[soundSlot] : "";
}

int zoneSlotFor (int soundSlot, int zone) noexcept
{
    if (soundSlot < 0 || soundSlot >= slot::count || zone <= zone::main || zone >= zone::count
        || ! zone::pieceHas (slot::pieceOf (soundSlot), zone))
        return -1;
    return slot::ofZone (soundSlot, zone);
}

juce::String soundFolderPath (int bankSlot)
{
    if (bankSlot >= 0 && bankSlot < slot::count)
        return slotFolders[bankSlot];
    if (bankSlot < slot::count || bankSlot >= slot::withZones)
        return {};
    const int s = (bankSlot - slot::count) / slot::zonesPerSlot;
    const int z = 1 + (bankSlot - slot::count) % slot::zonesPerSlot;
    if (zoneSlotFor (s, z) < 0)
        return {};
    return juce::String (slotFolders[s]) + "/" + zone::internalName (z);
}

const char* layerFolderName (int velocityLayer) noexcept
{
    return velocityLayer >= 0 && velocityLayer < layer::count ? layerFolders[velocityLayer] : "";
}

bool hasWavExtension (const juce::String& fileName)
{
    return wavExtension (fileName.toStdString());
}

bool isKitFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    std::error_code ec;
    const auto root = toPath (folder);
    if (! std::filesystem::is_directory (root, ec))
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
                if (it->is_regular_file (typeError) && wavExtension (it->path().filename().u8string()))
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
    if (! ec)
    {
        for (const std::filesystem::directory_iterator end; it != end; it.increment (ec))
        {
            if (ec)
                break;
            std::error_code typeError;
            if (! it->is_regular_file (typeError))
                continue;
            auto name = it->path().filename().u8string();
            if (wavExtension (name))
                named.emplace_back (name, layerFolder.getChildFile (juce::String::fromUTF8 (name.c_str())));
        }
    }

    // Byte order of UTF-8 text is code-point order.
    std::sort (named.begin(), named.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<juce::File> files;
    files.reserve (named.size());
    for (auto& n : named)
        files.push_back (n.second);
    return files;
}

AttackAnalysis analyseAttack (const float* left, const float* right, int numFrames, double sampleRate) noexcept
{
    if (numFrames < 2 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return {};

    PeakScan scan;
    scanChannel (left, numFrames, scan);
    scanChannel (right, numFrames, scan);
    if (scan.nonFinite || scan.peak <= minPeak)
        return {};

    return { attackLoudness (left, right, numFrames, sampleRate, scan.peak), scan.peak };
}

bool isValidForBalancing (const SampleEntry& e) noexcept
{
    return std::isfinite (e.loudness) && std::isfinite (e.peak) && e.loudness > minLoudness && e.peak > minPeak;
}

namespace
{
/** The reference of a slot whose layers are given from the softest to the hardest. */
double referenceOf (const std::vector<const std::vector<SampleEntry>*>& softToHard)
{
    std::vector<double> values;
    for (auto l = softToHard.rbegin(); l != softToHard.rend() && values.empty(); ++l)
        for (auto& e : **l)
            if (isValidForBalancing (e))
                values.push_back (e.loudness);

    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto count = values.size();
    double reference = (count % 2 == 1) ? values[count / 2] : 0.5 * (values[count / 2 - 1] + values[count / 2]);

    for (auto* list : softToHard)
        for (auto& e : *list)
            if (isValidForBalancing (e))
                reference = std::min ({ reference, maxGain * e.loudness, peakCeiling * e.loudness / e.peak });

    return reference;
}

void balanceLists (const std::vector<std::vector<SampleEntry>*>& softToHard)
{
    const auto reference = referenceOf ({ softToHard.begin(), softToHard.end() });
    const bool usable = std::isfinite (reference) && reference > 0.0;

    for (auto* list : softToHard)
        for (auto& e : *list)
            e.gain = (usable && isValidForBalancing (e))
                         ? (float) std::min ({ reference / e.loudness, maxGain, peakCeiling / e.peak })
                         : 1.0f;
}
} // namespace

double referenceLoudness (const std::array<std::vector<SampleEntry>, layer::count>& slotLists)
{
    return referenceOf ({ &slotLists[0], &slotLists[1], &slotLists[2] });
}

void balanceSlot (std::array<std::vector<SampleEntry>, layer::count>& slotLists)
{
    balanceLists ({ &slotLists[0], &slotLists[1], &slotLists[2] });
}

void balanceRangedSlot (std::vector<RangedLayer>& layers)
{
    // The hardest layer is the one whose range lies highest: layers are kept in that order.
    std::vector<std::vector<SampleEntry>*> lists;
    for (auto& l : layers)
        lists.push_back (&l.variations);
    balanceLists (lists);
}

namespace
{
/** One file to try, and what trying it gave. */
struct FileTask
{
    juce::File file;
    SampleEntry entry;
    bool accepted = false;
};

/** Runs job (state, i) for i in 0 .. count - 1 on a few threads, the calling thread among
    them, each with a State of its own; returns when all are done. Each i is taken by one
    thread only. */
template <typename State, typename Job> void onWorkersWith (size_t count, int maxWorkers, const Job& job)
{
    const int workers = (int) std::min<size_t> (count, (size_t) std::max (1, maxWorkers));
    std::atomic<size_t> next { 0 };
    const auto work = [&job, &next, count]
    {
        State state;
        for (size_t i = next++; i < count; i = next++)
            job (state, i);
    };

    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back (work);
    work(); // the calling thread takes its share too
    for (auto& t : threads)
        t.join();
}

/** onWorkersWith without a state: job (i). */
template <typename Job> void onWorkers (size_t count, int maxWorkers, const Job& job)
{
    struct None
    {
    };
    onWorkersWith<None> (count, maxWorkers, [&job] (None&, size_t i) { job (i); });
}

/** onWorkersWith a decoder for each thread: job (reader, i). */
template <typename Job> void onReaderWorkers (size_t count, int maxWorkers, const Job& job)
{
    onWorkersWith<Reader> (count, maxWorkers, job);
}

/** Tries every task on a few worker threads, each with its own decoder; returns when all
    are done. Each task is written by one worker only, so the results need no lock. */
void acceptAll (std::vector<FileTask>& tasks, int maxWorkers)
{
    onReaderWorkers (tasks.size(), maxWorkers, [&tasks] (Reader& reader, size_t i)
                     { tasks[i].accepted = reader.accept (tasks[i].file, tasks[i].entry); });
}
} // namespace

void convertEntries (const std::vector<SampleEntry*>& entries, double playbackRate, int maxWorkers)
{
    // One job per channel (the longest jobs of a load, so the work spreads evenly).
    struct Conversion
    {
        SampleEntry* entry;
        std::array<std::vector<float>, 2> channels;
    };
    std::vector<Conversion> conversions;
    std::vector<std::pair<size_t, int>> channelJobs;
    for (auto* e : entries)
        if (e->sampleRate != playbackRate)
        {
            conversions.push_back ({ e, {} });
            for (int c = 0; c < (e->mono ? 1 : 2); ++c)
                channelJobs.emplace_back (conversions.size() - 1, c);
        }

    onWorkers (channelJobs.size(), maxWorkers,
               [&] (size_t j)
               {
                   auto& conversion = conversions[channelJobs[j].first];
                   const int c = channelJobs[j].second;
                   const auto& e = *conversion.entry;
                   const auto& source = c == 0 ? e.left : e.right;
                   conversion.channels[(size_t) c] = resampleFrames (source.data(), source.size(), e.sampleRate, playbackRate);
               });

    for (auto& conversion : conversions)
    {
        auto& e = *conversion.entry;
        auto& channels = conversion.channels;
        // As resampleEntry: a channel that could not be converted leaves the entry as read.
        if (channels[0].empty() || (! e.mono && channels[1].size() != channels[0].size()))
            continue;
        e.left = std::move (channels[0]);
        e.right = std::move (channels[1]);
        // Loudness and peak stay those of the file's own frames: measured again after the
        // conversion, the same kit would balance differently at 44.1 and at 48 kHz.
        e.sampleRate = playbackRate;
    }
}

namespace
{
/** The pieces the kit's manifest names, read into the bank's ranged layers: every file
    that is safe to read (inside the kit folder, a ".wav" name) and accepted, layers in
    ascending order of their ranges. A piece none of whose files is accepted is left to
    the layer folders. Returns how many samples were accepted. */
int readManifestPieces (const juce::File& folder, int workers, SampleBank& bank)
{
    const auto manifest = readManifest (folder);
    if (! manifest)
        return 0;

    struct Owner
    {
        size_t piece, layer;
    };
    std::vector<FileTask> tasks;
    std::vector<Owner> owners;
    for (size_t p = 0; p < manifest->pieces.size(); ++p)
        for (size_t l = 0; l < manifest->pieces[p].layers.size(); ++l)
            for (auto& path : manifest->pieces[p].layers[l].files)
            {
                juce::String reason;
                const auto file = kitimport::resolveInsideKit (folder, path, reason);
                if (file == juce::File() || ! hasWavExtension (file.getFileName()))
                    continue;
                tasks.push_back ({ file, {}, false });
                owners.push_back ({ p, l });
            }
    acceptAll (tasks, workers);

    int accepted = 0;
    for (size_t p = 0; p < manifest->pieces.size(); ++p)
    {
        const auto& piece = manifest->pieces[p];
        std::vector<RangedLayer> layers (piece.layers.size());
        for (size_t l = 0; l < layers.size(); ++l)
        {
            layers[l].loVel = piece.layers[l].loVel;
            layers[l].hiVel = piece.layers[l].hiVel;
            layers[l].level = piece.layers[l].level;
        }
        for (size_t i = 0; i < tasks.size(); ++i)
            if (owners[i].piece == p && tasks[i].accepted)
                layers[owners[i].layer].variations.push_back (std::move (tasks[i].entry));

        layers.erase (std::remove_if (layers.begin(), layers.end(), [] (auto& l) { return l.variations.empty(); }),
                      layers.end());
        if (piece.byLevel)
            std::stable_sort (layers.begin(), layers.end(),
                              [] (const RangedLayer& a, const RangedLayer& b) { return a.level < b.level; });
        else
            std::stable_sort (layers.begin(), layers.end(), [] (const RangedLayer& a, const RangedLayer& b)
                              { return a.loVel != b.loVel ? a.loVel < b.loVel : a.hiVel < b.hiVel; });
        if (layers.empty())
            continue;
        for (auto& l : layers)
            accepted += (int) l.variations.size();
        bank.ranged[(size_t) piece.slot] = std::move (layers);
        bank.kitVariationMode[(size_t) piece.slot] = piece.variationMode;
        bank.chosenByLevel[(size_t) piece.slot] = piece.byLevel;
        for (const int choked : piece.chokes)
            if (piece.slot < slot::count) // a zone chokes as its slot does
                bank.chokes[(size_t) piece.slot] |= (std::uint16_t) (1u << choked);
        if (piece.slot < slot::count)
            bank.chokeSeconds[(size_t) piece.slot] = piece.chokeMilliseconds / 1000.0f;
    }
    return accepted;
}
} // namespace

int loadWorkers() noexcept
{
    // Decoding is bound by memory and the disk as much as by the processor: a few threads
    // get nearly all of the gain, and leave the rest of the machine to the audio thread.
    return (int) std::clamp (std::thread::hardware_concurrency(), 1u, 4u);
}

int loadWorkers (double playbackRate) noexcept
{
    // Converting the rate is computation alone, and scales with the cores: twice the threads,
    // still leaving half of a larger machine to the rest.
    if (playbackRate <= 0.0)
        return loadWorkers();
    return (int) std::clamp (std::thread::hardware_concurrency() / 2, (unsigned) loadWorkers(), 8u);
}

KitReadResult readKitSamples (const juce::File& folder, int workers, double playbackRate)
{
    KitReadResult result;

    if (folder.getFullPathName().isNotEmpty())
        result.accepted += readManifestPieces (folder, workers, result.bank);

    if (folder.getFullPathName().isNotEmpty())
    {
        // Per layer, the candidate files in order and how far they have been tried.
        struct Layer
        {
            std::vector<juce::File> files;
            size_t tried = 0;
        };
        // The slots, then the zones' own sounds in their sub-folders ("snare/rim/soft").
        std::array<std::array<Layer, layer::count>, slot::withZones> layers;
        for (int s = 0; s < slot::withZones; ++s)
        {
            const auto path = soundFolderPath (s);
            if (path.isEmpty())
                continue;
            for (int l = 0; l < layer::count; ++l)
                if (result.bank.ranged[(size_t) s].empty()) // the manifest's pieces play from it alone
                    layers[(size_t) s][(size_t) l].files =
                        layerFiles (folder.getChildFile (path).getChildFile (layerFolders[l]));
        }

        // Rounds: each layer offers as many of its next files as it still has room for, so
        // a file after the eighth accepted one is never read, as in a serial load; the
        // accepted ones join their list in file order.
        for (;;)
        {
            std::vector<FileTask> tasks;
            std::vector<std::pair<int, int>> owners;
            for (int s = 0; s < slot::withZones; ++s)
                for (int l = 0; l < layer::count; ++l)
                {
                    auto& ly = layers[(size_t) s][(size_t) l];
                    const auto room = (size_t) maxSamplesPerLayer - result.bank.lists[(size_t) s][(size_t) l].size();
                    for (size_t k = 0; k < room && ly.tried < ly.files.size(); ++k)
                    {
                        tasks.push_back ({ ly.files[ly.tried++], {}, false });
                        owners.emplace_back (s, l);
                    }
                }
            if (tasks.empty())
                break;

            acceptAll (tasks, workers);
            for (size_t i = 0; i < tasks.size(); ++i)
                if (tasks[i].accepted)
                {
                    result.bank.lists[(size_t) owners[i].first][(size_t) owners[i].second].push_back (
                        std::move (tasks[i].entry));
                    ++result.accepted;
                }
        }
    }

    if (result.accepted == 0)
    {
        result.message = noSamplesMessage;
        return result;
    }

    if (playbackRate > 0.0)
    {
        // Every sample may play (the variations of a layer take turns).
        std::vector<SampleEntry*> entries;
        result.bank.forEachEntry ([&entries] (SampleEntry& e) { entries.push_back (&e); });
        convertEntries (entries, playbackRate, workers);
    }

    for (auto& slotLists : result.bank.lists)
        balanceSlot (slotLists);
    for (auto& ranged : result.bank.ranged)
        balanceRangedSlot (ranged);

    result.message = juce::String (result.accepted) + " samples cargados";
    return result;
}
} // namespace kits
