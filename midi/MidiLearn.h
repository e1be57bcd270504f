#pragma once

#include "midi/MidiInputQueues.h"
#include "midi/MidiMap.h"

#include <array>
#include <atomic>
#include <vector>

/** The editable MIDI map, the MIDI learn state and the mapping file, without
    any controls: the play page wires buttons and texts to these operations.

    Message thread only, except mappingGeneration, which the MIDI thread reads
    once per message to stamp its learn notes. */
class MidiLearn
{
public:
    /** noteMap is the table this map is published into (the engine's). */
    explicit MidiLearn (NoteTable& noteMap);

    /** Texts of the status line that this state machine produces. */
    static constexpr const char* saveFailedText = "No se pudo guardar el mapa";
    static constexpr const char* cancelledText = "Mapeo cancelado";
    static constexpr const char* restoredText = "Mapa restaurado";

    /** "Golpea: " + the piece's display name. */
    static juce::String promptText (PieceId target);

    /** Piece name + " asignado: CH " + channel + " nota " + note. */
    static juce::String assignedText (PieceId id, int channel, int note);

    /** "Ultimo golpe: " + piece name + " (MIDI " + note + ")". */
    static juce::String lastHitText (PieceId id, int note);

    /** The file this map is kept in: AppDataFolder / "mapping-v2.json". */
    static juce::File mappingFile();

    //==============================================================================
    /** The factory map, replaced by the file's when that is a JSON object, then
        published. Never writes the file. */
    void loadMidiMap();

    /** Refills the note table from midiMap. */
    void publishMidiMap() noexcept;

    /** Publishes, then writes the file. Returns false when the folder or the file
        cannot be written; the new map stays in effect either way. */
    bool saveMidiMap();

    /** Enters or leaves learning; every change advances mappingGeneration. */
    void setLearnActive (bool active);

    bool isLearnActive() const noexcept { return learnActive; }

    /** The selected piece changed: while learning, notes struck before the change
        must not be assigned to the new piece. Returns true when learning. */
    bool selectedPieceChanged();

    /** "Restaurar mapa": factory map, learning left, saved. Returns the save's result. */
    bool restoreFactoryMap();

    /** What one timer tick's learn notes did, for the play page to show. */
    struct TickResult
    {
        bool learnEnded = false;  // a note was assigned; show the idle look
        juce::String statusText;  // empty: leave the status line alone
        juce::String lastHitText; // empty: leave the last-hit line alone
    };

    /** Handles the notes of one tick in arrival order: while learning, the first
        note of the current generation with a velocity of 2 or more is assigned to
        target (and saved); every note whose key is mapped records its piece's hit
        time (nowMs) and velocity. */
    TickResult takeLearnNotes (const std::vector<LearnNote>& notes, PieceId target, double nowMs,
                               std::array<double, piece::count>& lastHitTime,
                               std::array<int, piece::count>& lastHitVelocity);

    //==============================================================================
    MidiMap midiMap;
    std::atomic<int> mappingGeneration { 0 };

private:
    NoteTable& noteMap;
    bool learnActive = false;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
