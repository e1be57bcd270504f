#pragma once

#include <map>

/** The ten kit pieces, their names and places, and the MIDI map key.
    Pure data; safe to read from any thread. */
using PieceId = int;

namespace piece
{
inline constexpr int count = 10;
inline constexpr PieceId none = -1;
/** Marks a hi-hat pedal movement inside a HitEvent. */
inline constexpr PieceId pedalMovement = -2;
/** A MIDI message that sounds nothing (a note-off, an unmapped note, the pedal with "Pedal
    CC4" off, a light key pressure), queued only while a take records, for the take. */
inline constexpr PieceId soundlessMessage = -3;

inline constexpr PieceId crash1 = 0;
inline constexpr PieceId crash2 = 1;
inline constexpr PieceId hihat = 2;
inline constexpr PieceId ride = 3;
inline constexpr PieceId tom1 = 4;
inline constexpr PieceId tom2 = 5;
inline constexpr PieceId snare = 6;
inline constexpr PieceId tom3 = 7;
inline constexpr PieceId kick = 8;
inline constexpr PieceId pedal = 9;

inline constexpr bool isValid (PieceId id) noexcept { return id >= 0 && id < count; }
} // namespace piece

struct PieceInfo
{
    const char* displayName; // UTF-8
    int defaultNote;         // on MIDI channel 10
    float x, y;              // centre in the classic kit view, fractions of the area
    float radius;            // fraction of min (area width, area height)
    bool cymbal;
};

/** Indexed by PieceId. */
extern const PieceInfo pieceTable[piece::count];

/** "crash1", "hihat", ... the sample-group names of a kit folder. */
const char* pieceInternalName (PieceId id) noexcept;

enum class PieceKind
{
    Cymbal,
    HiHatPedal,
    Kick,
    Drum
};

PieceKind pieceKind (PieceId id) noexcept;
const char* pieceKindLabel (PieceKind kind) noexcept;

/** (channel - 1) * 128 + note: 0..2047 for channels 1..16 and notes 0..127. */
inline constexpr int mapKey (int channel, int note) noexcept { return (channel - 1) * 128 + note; }
inline constexpr int mapKeyNote (int key) noexcept { return key % 128; }
inline constexpr int mapKeyChannel (int key) noexcept { return key / 128 + 1; }
inline constexpr int mapKeyCount = 2048;

/** The factory map: every default note on channel 10, plus note 46 -> hi-hat. */
std::map<int, PieceId> defaultMidiMap();

/** Piece-selector convention: item id = PieceId + 1, an empty selection reads as 0. */
inline constexpr PieceId pieceFromSelectorId (int selectedId) noexcept
{
    return selectedId - 1 < 0 ? 0 : (selectedId - 1 > 9 ? 9 : selectedId - 1);
}
