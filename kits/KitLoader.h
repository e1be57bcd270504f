#pragma once

#include "engine/SampleBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

class AudioEngine;

/** Reading a kit folder into a SampleBank: the folder layout, the acceptance rules
    for each file, the attack analysis and the per-slot balancing.

    Everything here runs on the message thread and keeps no state between calls. */
namespace kits
{
/** Most accepted files kept per layer folder. */
inline constexpr int maxSamplesPerLayer = 8;
/** Longest accepted file, in frames, whatever its rate. */
inline constexpr juce::int64 maxSampleFrames = 960000;
/** Longest accepted file, in seconds. */
inline constexpr double maxSampleSeconds = 10.0;

/** The loader's message when no file was accepted. */
inline constexpr const char* noSamplesMessage = "No se encontraron WAV compatibles";

/** Folder of a SoundSlot inside a kit folder ("crash1" ... "hihat_half"). */
const char* slotFolderName (int soundSlot) noexcept;

/** Folder of a bank place inside a kit folder: the slot's folder, and for a zone's own
    sounds (slot::ofZone) its sub-folder there ("snare/rim", "snare/crossstick", "ride/bell",
    "ride/edge", "hihat/edge", "hihat_open/edge" ...), laid out like the slot's folder. */
juce::String soundFolderPath (int bankSlot);

/** The bank place of a slot's zone when the slot's piece has that zone, else -1. */
int zoneSlotFor (int soundSlot, int zone) noexcept;

/** Folder of a VelocityLayer inside a sound folder ("soft", "medium", "hard"). */
const char* layerFolderName (int velocityLayer) noexcept;

/** True when the file name's extension, with A to Z lowered, is ".wav". A name whose
    only dot is its first character, and names made only of dots, have no extension. */
bool hasWavExtension (const juce::String& fileName);

/** True when the path is an existing directory and at least one of its 36 layer
    folders directly holds a regular file with a ".wav" extension (any letter case).
    Whether that file decodes is not checked. */
bool isKitFolder (const juce::File& folder);

/** The files of one layer folder that the loader considers, in the order it tries
    them: regular files with a ".wav" extension, by file name in code-point order. */
std::vector<juce::File> layerFiles (const juce::File& layerFolder);

/** Loudness (RMS of both channels over the first 80 ms from the onset) and peak. */
struct AttackAnalysis
{
    float loudness = 0.0f;
    float peak = 0.0f;
};

/** Measures the attack of a sample of n frames. Gives 0, 0 for fewer than two frames,
    a rate that is not finite and positive, any value that is not finite, or a peak
    of at most 0.00001. */
AttackAnalysis analyseAttack (const float* left, const float* right, int numFrames, double sampleRate) noexcept;

/** True when an entry takes part in balancing: finite loudness above 0.000001 and
    finite peak above 0.00001. */
bool isValidForBalancing (const SampleEntry& entry) noexcept;

/** The loudness every sample of the slot is scaled to: the median loudness of the
    hardest layer that has valid entries, lowered so that no gain exceeds 8 and no
    scaled sample peaks above 0.98. 0 when the slot has no valid entry. */
double referenceLoudness (const std::array<std::vector<SampleEntry>, layer::count>& slotLists);

/** Sets the balancing gain of every entry of one slot. */
void balanceSlot (std::array<std::vector<SampleEntry>, layer::count>& slotLists);

/** The same for a slot of ranged layers (kept softest range first). */
void balanceRangedSlot (std::vector<RangedLayer>& layers);

/** What reading a kit folder produced. */
struct KitReadResult
{
    SampleBank bank;
    int accepted = 0;
    juce::String message; // "<n> samples cargados" or "No se encontraron WAV compatibles"

    bool succeeded() const noexcept { return accepted > 0; }
};

/** Brings every entry at another rate to the playback rate, a job per channel on a few
    threads; loudness, peak and gain stay as they are. An entry that cannot be converted
    stays as read. */
void convertEntries (const std::vector<SampleEntry*>& entries, double playbackRate, int maxWorkers);

/** How many threads decode the files of a kit (the calling thread among them). */
int loadWorkers() noexcept;

/** The same for a kit read at a playback rate (above 0), whose files may need converting. */
int loadWorkers (double playbackRate) noexcept;

/** Reads, analyses and balances every acceptable file of a kit folder into a new bank
    (with a manifest, see KitManifest.h, the pieces it names from it, the others from their
    layer folders),
    without touching any engine. The files are decoded on loadWorkers() threads; the
    calling thread waits for them, and the bank is the one a serial load would build.
    With a playbackRate above 0, every sample at another rate is resampled to it on the
    workers (see resampleEntry), its attack and balancing kept as measured on the file's
    own frames. Files at that rate, and all files when it is 0, are kept exactly as decoded. */
KitReadResult readKitSamples (const juce::File& folder, int workers = loadWorkers(), double playbackRate = 0.0);

/** Reads the kit at the playback rate (0: the engine's current rate) and, when at least
    one file was accepted, hands the new bank to the engine with swapSampleBank; otherwise
    the engine keeps its bank. Returns the message of readKitSamples. The old bank is
    destroyed here, on the message thread. */
juce::String loadKitSamples (const juce::File& folder, AudioEngine& engine, double playbackRate = 0.0);

/** True when some sample of the bank is at another rate than the one given: read again at
    that rate, the kit would play without interpolation. */
bool needsResampling (const SampleBank& bank, double playbackRate) noexcept;

/** True when a loader message reports a successful load. */
inline bool isLoadSuccess (const juce::String& message)
{
    return message.contains ("samples cargados");
}
} // namespace kits
