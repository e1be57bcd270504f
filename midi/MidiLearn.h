#pragma once

#include "midi/MidiInputQueues.h"
#include "midi/MidiMap.h"
#include "midi/PadsFile.h"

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
    /** noteMap is the table this map is published into (the engine's), and padParameters
        (when given) the table the pad conditioning is published into. */
    explicit MidiLearn (NoteTable& noteMap, PadParameters* padParameters = nullptr);

    /** Texts of the status line that this state machine produces. */
    static constexpr const char* saveFailedText = "No se pudo guardar el mapa";
    static constexpr const char* cancelledText = "Mapeo cancelado";
    static constexpr const char* restoredText = "Mapa restaurado";

    /** "Golpea: " + the piece's display name. */
    static juce::String promptText (PieceId target);

    /** Piece name + " asignado: CH " + channel + " nota " + note. */
    static juce::String assignedText (PieceId id, int channel, int note);

    /** "Ultimo golpe: " + piece name (+ " " + zone name, for a zone other than the main)
        + " (MIDI " + note + ")". */
    static juce::String lastHitText (PieceId id, int note, int zone = 0);

    /** The file this map is kept in: AppDataFolder / "mapping-v2.json". */
    static juce::File mappingFile();
    /** Its companion with the module, the zones and the pads: AppDataFolder / "pads-v1.json". */
    static juce::File padsFile();

    /** The module's map with its zones, replacing the map (learned keys included), saved.
        False when the module is unknown (nothing changes) or the save fails. */
    bool chooseModule (const juce::String& moduleId);

    /** Writes the companion file alone (module, zones, pads, the chosen MIDI inputs): a new
        choice of input changes nothing of the map itself. */
    bool savePadsFile();

    /** Publishes the pad conditioning and saves it with the map. */
    bool setPadConditioning (const PadConditioning& conditioning);

    /** The piece and zone a key plays now; piece::none when unmapped. */
    std::pair<PieceId, int> targetOf (int key) const;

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

    /** "Restaurar mapa": the chosen module's map (the factory map for "General MIDI"),
        learning left, saved. Returns the save's result. */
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
    KeyArticulations articulations; // the zones of midiMap's keys
    juce::String moduleId { "general-midi" };
    PadConditioning padConditioning;
    juce::StringArray midiInputs; // the MIDI inputs chosen, by name (kept in the same file)
    std::atomic<int> mappingGeneration { 0 };

private:
    NoteTable& noteMap;
    PadParameters* padParameters;
    bool learnActive = false;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
