#pragma once

#include "kits/KitImport.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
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

/** An instrument a hit of another one chokes, and how fast it fades. */
struct Choke
{
    juce::String instrument;
    float milliseconds = 0.0f; // the kit's "choketime", 0 when it does not give one
};

struct Instrument
{
    juce::String name;
    juce::String group;        // "hihat" for the hi-hat's instruments
    std::vector<Choke> chokes; // the instruments a hit of this one chokes
    std::vector<Sample> samples;
    int note = -1;             // from the MIDI map, -1 for none
};

struct Kit
{
    juce::String name;
    juce::File file; // the kit description itself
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
    manifest with every sample's level, and the table as "microfonos-v1.xml" with the kit
    file it was mixed from. With progress, it tells how far it has come and, cancelled,
    stops and leaves nothing behind. Any thread but the audio one; it touches the disk. */
kitimport::ImportResult importKit (const Kit& kit, const std::vector<Microphone>& microphones,
                                   const juce::File& destinationRoot, kitimport::ImportProgress* progress = nullptr);

//==============================================================================
// The microphone table of an imported kit

inline constexpr const char* microphoneFileName = "microfonos-v1.xml";
inline constexpr juce::int64 maxMicrophoneFileBytes = 256 * 1024;
inline constexpr int maxChannelNameLength = 256;
inline constexpr float maxMicrophoneGain = 4.0f; // +12 dB

/** "microfonos-v1.xml" in an imported kit's folder: the table its samples were mixed with,
    and the DrumGizmo kit file they were mixed from (absent in kits imported before it was
    kept, which then cannot be mixed again).

    <Microphones source="/home/ana/kits/DRSKit/DRSKit_full.xml">
      <Microphone channel="OHL" gain="1" pan="-0.8"/>
    </Microphones> */
struct MicrophoneTable
{
    juce::File source;
    std::vector<Microphone> microphones;
};

/** Reads table text: channels named once (the first kept), at most maxChannels, gains
    clamped to 0..maxMicrophoneGain and pans to -1..1 (non-numbers to 1 and 0), a source
    only when it is an absolute path. Nothing when the text is not such a document. */
std::optional<MicrophoneTable> parseMicrophoneTable (const juce::String& text);

/** The kit folder's table; nothing when it has none or an unreadable one. */
std::optional<MicrophoneTable> readMicrophoneTable (const juce::File& kitFolder);

juce::String microphoneTableText (const MicrophoneTable& table);

/** Mixes the samples of an imported kit again, by the new table, from the DrumGizmo kit
    its table names, and puts them in place of the folder's (the same folder, so its mix
    and settings stay with it), the new table stored. Cancelled, or when the source is gone,
    the folder stays as it was. Any thread but the audio one; it touches the disk. */
kitimport::ImportResult remixKit (const juce::File& kitFolder, const std::vector<Microphone>& microphones,
                                  kitimport::ImportProgress* progress = nullptr);
} // namespace drumgizmo
