#pragma once

#include "core/PieceModel.h"
#include "midi/Articulation.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <map>
#include <optional>

/** The lock-free table the MIDI thread reads: map key -> PieceId, or -1 when unmapped; a
    key with an articulation carries it packed above the piece (noteentry). */
using NoteTable = std::array<std::atomic<int>, mapKeyCount>;

/** The editable MIDI map: map key -> PieceId, in ascending key order. */
using MidiMap = std::map<int, PieceId>;

namespace midimap
{
/** Refills the whole table from the map: every entry -1 first, then one atomic
    store per mapped key in range. A reader may see a key unmapped for a moment. */
void publishMidiMap (const MidiMap& map, NoteTable& noteMap) noexcept;
/** The same with each key's articulation packed into its entry; an articulation on a key
    the map lacks, or a zone its piece does not have, is left out. */
void publishMidiMap (const MidiMap& map, const KeyArticulations& articulations, NoteTable& noteMap) noexcept;

/** The map as a JSON object, one property "n" + key per entry, in key order. */
juce::var toJson (const MidiMap& map);

/** The exact text of "mapping-v2.json": the framework's multi-line JSON form
    with "\r\n" line ends. */
juce::String toFileText (const MidiMap& map);

/** Reads a parsed JSON value: nothing when it is not an object. For an object,
    each property becomes key = integer value of the name without its first
    character, piece = the value as an integer; entries out of range are skipped. */
std::optional<MidiMap> fromJson (const juce::var& json);

/** Reads a mapping file: nothing when it is missing, unreadable or not a JSON object. */
std::optional<MidiMap> readFile (const juce::File& file);

/** A mapping file larger than this is refused unread: the full map of 2048 keys takes
    about 40 KB. */
inline constexpr juce::int64 maxFileBytes = 262144;
/** Deeper nesting than the map's one object is refused unparsed. */
inline constexpr int maxJsonDepth = 8;

/** Creates the parent folder and replaces the file with the map as 8-bit text,
    no byte-order mark, "\r\n" line ends. Returns false if either step fails. */
bool writeFile (const MidiMap& map, const juce::File& file);
} // namespace midimap
