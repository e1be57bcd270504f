#pragma once

#include "kits/KitImport.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** Kits of multi-microphone recordings in DrumGizmo's format (a "drumkit.xml" of version
    2.0 with <channels> and <instruments>, an instrument file per instrument whose
    <sample power=...> each hold one <audiofile channel file filechannel> per microphone,
    and a "midimap.xml"), turned into a kit folder of ours: the microphones are mixed to
    stereo at import by a microphone table, so the kit takes the memory of a stereo kit,
    and each piece keeps every sample with its power, chosen by level when it plays.

    Message thread (or a command-line tool); nothing here keeps state. */
namespace drumgizmo
{
/** Limits of what a kit may ask for; more is cut off with a report line. */
inline constexpr juce::int64 maxXmlBytes = 8 * 1024 * 1024;
inline constexpr int maxChannels = 64;
inline constexpr int maxInstruments = 256;
inline constexpr int maxSamplesPerInstrument = 512;

struct AudioFile
{
    juce::String channel; // the kit's channel (microphone) it feeds
    juce::File file;
    int fileChannel = 1; // 1-based channel of the file
};

struct Sample
{
    juce::String name;
    float power = 0.0f;
    std::vector<AudioFile> audioFiles;
};

struct Instrument
{
    juce::String name;
    juce::String group;        // "hihat" for the hi-hat's instruments
    juce::StringArray chokes;  // the instruments a hit of this one chokes
    std::vector<Sample> samples;
    int note = -1;             // from the MIDI map, -1 for none
};

struct Kit
{
    juce::String name;
    juce::File folder;
    juce::StringArray channels;
    std::vector<Instrument> instruments;
    juce::StringArray problems;
};

/** True when the file is a DrumGizmo kit description (its root element is <drumkit>). */
bool isDrumGizmoKitFile (const juce::File& xml);

/** Reads the kit file, its instrument files and, beside it, "midimap.xml". Every path must
    lie inside the kit's folder. */
Kit readKit (const juce::File& drumkitXml);

/** One microphone in the stereo mix: linear gain and pan (-1 left .. 1 right). */
struct Microphone
{
    juce::String channel;
    float gain = 1.0f;
    float pan = 0.0f;
};

/** The default table from the channel names: overheads and rooms ("oh", "overhead", "amb",
    "room") to the left or right their name says, close microphones to the place of the
    piece their name names; -6 dB on rooms. pieceOfChannel gives the piece (a PieceId, -1
    for none) a close microphone's name names. */
std::vector<Microphone> defaultMicrophones (const juce::StringArray& channels);

/** The stereo place of a piece on the reference kit, -1 left .. 1 right (drummer's view). */
float pieceTablePan (int pieceId) noexcept;

/** Mixes the mapped instruments to stereo by the table and writes the kit folder under
    destinationRoot: every sample a stereo WAV, in the layer folder its power falls in
    (thirds of the instrument's span) for a reader of the layer folders alone, and the
    manifest with every sample's level, and the table as "microfonos-v1.xml". */
kitimport::ImportResult importKit (const Kit& kit, const std::vector<Microphone>& microphones,
                                   const juce::File& destinationRoot);
} // namespace drumgizmo
