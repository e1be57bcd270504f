#pragma once

#include "engine/SampleBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

/** Turning kits of other programs (a Hydrogen "drumkit.xml", an SFZ file) into a kit
    folder of ours: readers into one neutral description, the mapping of its
    instruments onto our sound slots and velocity layers, and the writer.

    Message thread (or a command-line tool); nothing here keeps state. */
namespace kitimport
{
/** One sample file of an instrument, with the velocities it answers. */
struct SourceSample
{
    juce::String path; // as the kit wrote it
    juce::File file;   // resolved inside the kit's folder
    int loVel = 1;     // 1..127
    int hiVel = 127;   // loVel..127
    float gain = 1.0f; // linear, the instrument's, its component's and the sample's
};

/** One instrument of the source kit. */
struct SourceInstrument
{
    juce::String name;
    int note = -1; // the MIDI note the kit gives it, -1 for none
    std::vector<SourceSample> samples; // round robins in their sequence order
    /** How the kit takes turns among samples of one velocity range (a variation::Mode):
        Hydrogen's round robin or random selection, SFZ's seq_length or lorand/hirand;
        -1 when it does not say. */
    int variationMode = -1;
};

/** What a reader made of a kit file. */
struct SourceKit
{
    enum class Format
    {
        hydrogen,
        sfz
    };

    Format format = Format::hydrogen;
    juce::String name;
    juce::File folder; // everything the kit names must lie inside it
    std::vector<SourceInstrument> instruments;
    juce::StringArray problems; // one line per problem found while reading
};

//==============================================================================
// Path safety

/** The file a kit names by a relative path, when it is safe to read: not absolute, no
    ".." component, and (when it exists) not leading out of the kit's folder through a
    symbolic link. Otherwise an empty File, and why in the reason. */
juce::File resolveInsideKit (const juce::File& kitFolder, const juce::String& relativePath, juce::String& reason);

//==============================================================================
// Readers

/** Reads a Hydrogen "drumkit.xml" (component-style and older instrument-list files). */
SourceKit readHydrogenKit (const juce::File& drumkitXml);

/** Reads an SFZ file with its #include files (loops refused); the kit's folder is the
    SFZ file's folder. */
SourceKit readSfzKit (const juce::File& sfzFile);

/** An SFZ note value: a number or a note name (c4 = 60, c#4, db4). -1 when neither. */
int parseSfzNote (const juce::String& text);

//==============================================================================
// Mapping

/** Where one instrument may go, best first. */
struct SlotCandidates
{
    std::vector<int> slots;    // SoundSlot values, in order of preference
    int score = 0;             // higher is a better match
    juce::String why;          // "nombre", "nota GM", "tecla"
    bool notMainSound = false; // a bell, a side stick, a rimshot, a roll
};

/** What an instrument's name says, from English and Spanish words. */
SlotCandidates candidatesFromName (const juce::String& name);

/** What a General MIDI drum note says. */
SlotCandidates candidatesFromGmNote (int note);

/** The mapping rule of the kit's format: Hydrogen by name, then GM note; SFZ by key,
    then name. A half-open hi-hat only from a name that says so. */
SlotCandidates candidatesFor (const SourceInstrument& instrument, SourceKit::Format format);

/** Velocity layer of a sample by the centre of its velocity range (thirds of 1..127). */
int layerForVelocityRange (int loVel, int hiVel) noexcept;

/** Samples that answer one velocity range: a layer of the source kit and its variations. */
struct VelocityRange
{
    int loVel = 1, hiVel = 127;
    std::vector<SourceSample> variations; // in kit order
};

/** The instruments chosen for each slot and the samples of each layer. */
struct KitMapping
{
    /** Per bank place (the slots, then the zones' own sounds, slot::ofZone), the index into
        SourceKit::instruments, -1 for none. */
    std::array<int, slot::withZones> instrumentForSlot;
    /** Per slot and layer folder, the samples in kit order (at most 8): the kit for a
        reader of the layer folders alone. */
    std::array<std::array<std::vector<SourceSample>, 3>, slot::withZones> layers;
    /** Per slot, every sample of its instrument by velocity range, in ascending order of
        the ranges: the kit as its manifest gives it. */
    std::array<std::vector<VelocityRange>, slot::withZones> ranges;
    std::array<int, slot::withZones> variationMode; // the instrument's, -1 when it does not say
    juce::StringArray lines; // what went where, and what was left out

    KitMapping()
    {
        instrumentForSlot.fill (-1);
        variationMode.fill (-1);
    }
};

/** Maps every instrument to at most one slot; two candidates for one slot: the better
    match wins (the first listed on a tie), the other tries its next slot or is left out. */
KitMapping mapKit (const SourceKit& kit);

//==============================================================================
// Writing

/** How far an import (or a re-mix) has come, shared between the thread that writes the
    kit and the one that shows it: the share done, and a request to stop. Any thread. */
class ImportProgress
{
public:
    void setDone (double share) noexcept { done.store (juce::jlimit (0.0, 1.0, share), std::memory_order_relaxed); }
    double getDone() const noexcept { return done.load (std::memory_order_relaxed); }
    void cancel() noexcept { cancelled.store (true, std::memory_order_relaxed); }
    bool isCancelled() const noexcept { return cancelled.load (std::memory_order_relaxed); }

private:
    std::atomic<double> done { 0.0 };
    std::atomic<bool> cancelled { false };
};

/** What an import did. */
struct ImportResult
{
    juce::File kitFolder; // the folder written, empty when nothing was
    int samplesWritten = 0;
    juce::StringArray report;
    bool cancelled = false; // stopped by ImportProgress::cancel; nothing was left behind

    bool succeeded() const noexcept { return samplesWritten > 0; }
};

/** A folder name for a kit: the name made safe for a file name, never empty, never
    "." or "..". */
juce::String kitFolderName (const juce::String& kitName);

/** The destination folder inside destinationRoot for a kit name; an existing folder
    gets " (2)", " (3)" ... instead of being overwritten. */
juce::File freshKitFolder (const juce::File& destinationRoot, const juce::String& kitName);

/** Decodes every mapped sample and writes the kit folder under destinationRoot (which
    is created): the layer folders, and the manifest (kits::manifestFileName) with every
    velocity range and variation, whose files beyond the layer folders' eight go to a
    folder "variaciones" of their slot. Samples longer than the loader accepts are shortened with a short fade.
    The kit is written in a hidden folder and renamed at the end, so the kit list never
    shows half a kit. */
ImportResult writeKit (const SourceKit& kit, const KitMapping& mapping, const juce::File& destinationRoot,
                       ImportProgress* progress = nullptr);

/** A fresh scratch folder (".importando-<uuid>") in destinationRoot for an import to write
    its kit into, held by an exclusive lock on a file in it while this lives: the system drops
    the lock however the process ends, so a folder whose lock can be taken was left by a crash.
    (Windows: no such lock; a scratch folder counts as left behind once nothing in it has
    changed for an hour.) get() is an empty File when the folder cannot be made. */
class ScratchFolder
{
public:
    explicit ScratchFolder (const juce::File& destinationRoot);
    ~ScratchFolder();
    const juce::File& get() const noexcept { return folder; }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

private:
    juce::File folder;
    int fd = -1;
};

/** Removes the scratch folders (".importando-<uuid>") that imports into destinationRoot
    left behind when the program or the tool was killed mid-import; one that an import
    still writes into (in this process or another) is left alone. Returns how many were
    removed. Any thread; it touches the disk. */
int removeLeftoverScratchFolders (const juce::File& destinationRoot);

/** The last step of writing a kit: the work folder (inside scratch) renamed to a fresh
    folder for the kit under destinationRoot, scratch removed, and the result and its report
    told where it went (or why not, with no samples then counted). */
void moveKitIntoPlace (const juce::File& scratch, const juce::File& work, const juce::File& destinationRoot,
                       const juce::String& kitName, ImportResult& result);

/** True for a folder that holds a "drumkit.xml" or an ".sfz" file directly: a kit in
    another program's layout, which importKit can turn into one of ours. */
bool holdsForeignKit (const juce::File& folder);

/** Reads the source (a "drumkit.xml", an ".sfz" file, a folder holding either, or a
    Hydrogen kit archive ".h2drumkit", unpacked safely first), maps it and writes it
    under destinationRoot. With progress, it tells how far it has come and stops (writing
    nothing) when cancelled. */
ImportResult importKit (const juce::File& source, const juce::File& destinationRoot, ImportProgress* progress = nullptr);

/** The report line of a cancelled import. */
juce::String cancelledText();
} // namespace kitimport
