#pragma once

#include "core/PieceModel.h"
#include "midi/MidiMap.h"

#include <juce_core/juce_core.h>

/** What the sound inspector shows, computed from the shared values without any control. */
namespace inspector
{
/** The distinct note numbers (whatever the channel) that the map sends to the piece, ascending,
    joined by separator; empty when nothing maps to it. */
juce::String mappedNotesText (const MidiMap& map, PieceId id, const juce::String& separator);

/** The note list label: the notes joined by " / ", or "Sin notas asignadas". */
juce::String noteListText (const MidiMap& map, PieceId id);

/** The MIDI chip: "MIDI " + the notes joined by " / ", or "Sin mapa". */
juce::String midiChipText (const MidiMap& map, PieceId id);

/** "Platillo", "Pedal de hi-hat", "Bombo" or "Tambor". */
juce::String pieceKindText (PieceId id);

juce::String displayName (PieceId id);

/** Last velocity + " / 127". */
juce::String forceText (int velocity);

/** The sound of the last hit: for the hi-hat its opening (hiHatOpenPercent, below 0 = none),
    for the others its velocity layer (lastLayer: -1 none, -2 synthetic, 0..2 soft..hard). */
juce::String soundStatusText (PieceId id, int lastLayer, int hiHatOpenPercent);

/** Only the hi-hat and its pedal show the pedal status. */
inline bool showsPedalStatus (PieceId id) noexcept
{
    return id == piece::hihat || id == piece::pedal;
}

/** The pedal: by notes when CC4 is off, waiting while no controller value came (pedalPosition
    below 0), else the opening in percent (8 or less fully open, 119 or more closed). */
juce::String pedalStatusText (bool cc4On, int pedalPosition);

/** The volume slider's text: the linear gain in dB with one decimal, "-inf dB" at 0. */
juce::String volumeText (double gain);

/** Parses a volume text back into a linear gain; a text holding "inf" is 0. */
double volumeFromText (const juce::String& text);

/** The test hit's value for the engine's testHit: (piece) x 128 + velocity clamped to 1..127,
    from the piece selector's id (1..10) and the test velocity id (0 = none chosen, then 64);
    -1 when the selector names no piece. */
int testHitValue (int pieceSelectorId, int velocityId) noexcept;

/** "Ultimo golpe: " + display name + " (prueba)". */
juce::String testHitText (PieceId id);

/** What the inspector reads for the selected piece at one refresh. */
struct Reading
{
    PieceId piece = 0;
    int lastVelocity = 0;      // the play page's hit bookkeeping, 0 before any hit
    int lastLayer = -1;        // of this piece
    int hiHatOpenPercent = -1; // of the last hi-hat hit
    bool cc4On = false;        // "Pedal CC4"
    int pedalPosition = -1;    // last controller-4 value
};

/** Every text the inspector shows at one refresh. */
struct Texts
{
    juce::String pieceName, pieceKind, midiChip, force, sound, pedal, notes;
    bool pedalVisible = false;
};

Texts textsFor (const Reading& reading, const MidiMap& map);
} // namespace inspector
