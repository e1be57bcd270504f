/*
 * Checks the functions that turn plain values into the inspector's Spanish texts, without an
 * engine or any widget. Tables of inputs and expected strings cover the sentinels, limits and
 * rounding of each text, and further tests cover note lists and the number that encodes a test
 * hit. The last test passes a complete reading through the function that builds the texts
 * together, to show that it agrees with the single ones.
 */
#include "ui/InspectorTexts.h"

#include <gtest/gtest.h>

TEST (InspectorTexts, SoundStatus)
{
    struct Case
    {
        PieceId id;
        // A layer of -1 means no hit yet and -2 the synthetic sound; 0 to 2 run from soft to loud.
        // An opening of -1 means the hi-hat has not been hit, otherwise it is a percentage.
        int lastLayer, hiHatOpen;
        const char* text;
    };

    const Case cases[] = {
        { piece::snare, -1, -1, "Sonido: sin golpe" },
        { piece::snare, -2, -1, "Sonido: sintetico" },
        { piece::kick, 0, -1, "Sonido del golpe: suave" },
        { piece::ride, 1, -1, "Sonido del golpe: medio" },
        { piece::crash1, 2, -1, "Sonido del golpe: fuerte" },
        // The pedal is a piece of its own: its layer, not the hi-hat's opening.
        { piece::pedal, 1, 40, "Sonido del golpe: medio" },
        // The hi-hat shows the opening of its last hit, whatever the layer.
        { piece::hihat, 2, -1, "Hi-hat: sin golpe" },
        { piece::hihat, 2, 0, "Hi-hat: cerrado (0%)" },
        { piece::hihat, 1, 1, "Hi-hat: entreabierto (1%)" },
        { piece::hihat, 1, 40, "Hi-hat: entreabierto (40%)" },
        { piece::hihat, 1, 99, "Hi-hat: entreabierto (99%)" },
        { piece::hihat, 0, 100, "Hi-hat: abierto (100%)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (inspector::soundStatusText (c.id, c.lastLayer, c.hiHatOpen), c.text)
            << c.id << " " << c.lastLayer << " " << c.hiHatOpen;
}

TEST (InspectorTexts, PedalStatus)
{
    struct Case
    {
        bool cc4;
        int position;
        const char* text;
    };

    // Positions 8 to 119 map linearly to 100 down to 0 percent and values beyond either end are
    // clamped: 64 gives (119 - 64) / 111 = 49.55, shown as 50. With CC4 off the position is
    // ignored, and -1 means no value has come yet.
    const Case cases[] = {
        // clang-format off
        { false, 64, "Pedal: por notas MIDI" },
        { true, -1, "Pedal: esperando CC4" },
        { true, 0, "Pedal: 100% abierto" },
        { true, 8, "Pedal: 100% abierto" },
        { true, 64, "Pedal: 50% abierto" },
        { true, 119, "Pedal: 0% abierto" },
        { true, 127, "Pedal: 0% abierto" },
        { true, 9, "Pedal: 99% abierto" },  // 99.10
        { true, 63, "Pedal: 50% abierto" }, // 50.45
        // clang-format on
    };

    for (const auto& c : cases)
        EXPECT_EQ (inspector::pedalStatusText (c.cc4, c.position), c.text) << c.cc4 << " " << c.position;

    EXPECT_TRUE (inspector::showsPedalStatus (piece::hihat));
    EXPECT_TRUE (inspector::showsPedalStatus (piece::pedal));
    EXPECT_FALSE (inspector::showsPedalStatus (piece::kick));
}

TEST (InspectorTexts, VolumeInDecibels)
{
    struct Case
    {
        double gain;
        const char* text;
    };

    // The text is 20 times the base-10 logarithm of the gain, to one decimal: 1.5 gives 3.52,
    // shown as 3.5. Zero and negative gains have no logarithm and read as -inf.
    const Case cases[] = {
        { 1.0, "0.0 dB" }, { 0.0, "-inf dB" }, { 1.5, "3.5 dB" }, { 0.5, "-6.0 dB" }, { -0.1, "-inf dB" }
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (inspector::volumeText (c.gain), c.text) << c.gain;
        // What the box shows reads back as (about) the same gain.
        EXPECT_NEAR (inspector::volumeFromText (c.text), juce::jmax (0.0, c.gain), 0.01) << c.text;
    }

    // Typed text may leave out the unit.
    EXPECT_NEAR (inspector::volumeFromText ("-12"), 0.2512, 1e-4);
    EXPECT_EQ (inspector::volumeFromText ("-inf"), 0.0);
}

TEST (InspectorTexts, NotesAndKinds)
{
    MidiMap map;
    // Keys combine channel and note. Note 38 is on two channels to test merging, and 37 sits on a
    // channel between them, so listing in key order would give 38 first.
    map[mapKey (1, 38)] = piece::snare;
    map[mapKey (10, 38)] = piece::snare;
    map[mapKey (10, 40)] = piece::snare;
    map[mapKey (3, 37)] = piece::snare;
    map[mapKey (10, 36)] = piece::tom1;

    // Notes on several channels are listed once, ascending.
    EXPECT_EQ (inspector::noteListText (map, piece::snare), "37 / 38 / 40");
    EXPECT_EQ (inspector::midiChipText (map, piece::snare), "MIDI 37 / 38 / 40");
    EXPECT_EQ (inspector::mappedNotesText (map, piece::snare, "-"), "37-38-40");

    // Note 36 belongs to the first tom in this map, so the kick has nothing to list; the long text
    // and the chip use different wording for that.
    EXPECT_EQ (inspector::noteListText (map, piece::kick), "Sin notas asignadas");
    EXPECT_EQ (inspector::midiChipText (map, piece::kick), "Sin mapa");

    EXPECT_EQ (inspector::pieceKindText (piece::kick), "Bombo");
    EXPECT_EQ (inspector::pieceKindText (piece::pedal), "Pedal de hi-hat");
    EXPECT_EQ (inspector::pieceKindText (piece::crash2), "Platillo");
    EXPECT_EQ (inspector::pieceKindText (piece::hihat), "Platillo");
    EXPECT_EQ (inspector::pieceKindText (piece::tom3), "Tambor");

    EXPECT_EQ (inspector::forceText (120), "120 / 127");
    EXPECT_EQ (inspector::forceText (0), "0 / 127");
}

TEST (InspectorTexts, TestHitValue)
{
    // The result packs piece and velocity as piece * 128 + velocity, with the first argument
    // counted from 1: choice 1 at velocity 32 gives 0 * 128 + 32 = 32.
    EXPECT_EQ (inspector::testHitValue (7, 120), piece::snare * 128 + 120);
    EXPECT_EQ (inspector::testHitValue (1, 32), 32);
    EXPECT_EQ (inspector::testHitValue (10, 0), piece::pedal * 128 + 64); // nothing chosen: 64
    // Velocity must stay within 127, or it would spill into the piece number: 200 unclamped would
    // read as the next piece at velocity 72.
    EXPECT_EQ (inspector::testHitValue (3, 200), piece::hihat * 128 + 127);
    // Choices outside 1 to 10 give -1, which no valid pair can produce.
    EXPECT_EQ (inspector::testHitValue (0, 64), -1);
    EXPECT_EQ (inspector::testHitValue (11, 64), -1);
    EXPECT_EQ (inspector::testHitText (piece::snare),
               "Ultimo golpe: " + inspector::displayName (piece::snare) + " (prueba)");
}

TEST (InspectorTexts, WholeRefreshForOnePiece)
{
    const auto map = defaultMidiMap();

    inspector::Reading kick;
    kick.piece = piece::kick;
    kick.lastVelocity = 120;
    kick.lastLayer = -2;
    const auto k = inspector::textsFor (kick, {}); // an empty map
    EXPECT_EQ (k.pieceName, "Bombo");
    EXPECT_EQ (k.pieceKind, "Bombo");
    EXPECT_EQ (k.midiChip, "Sin mapa");
    EXPECT_EQ (k.notes, "Sin notas asignadas");
    EXPECT_EQ (k.force, "120 / 127");
    EXPECT_EQ (k.sound, "Sonido: sintetico");
    EXPECT_FALSE (k.pedalVisible);

    // The factory map sends 42 and 46 to the hi-hat.
    inspector::Reading hihat;
    hihat.piece = piece::hihat;
    // The pedal position is left at its default, which reads as no value received; with CC4 on,
    // that gives the waiting text below.
    hihat.cc4On = true;
    hihat.hiHatOpenPercent = 40;
    const auto h = inspector::textsFor (hihat, map);
    EXPECT_EQ (h.midiChip, "MIDI 42 / 46");
    EXPECT_EQ (h.sound, "Hi-hat: entreabierto (40%)");
    EXPECT_EQ (h.pedal, "Pedal: esperando CC4");
    EXPECT_TRUE (h.pedalVisible);
    // The pedal line follows the pedal's present position, while the sound line describes the last
    // hit's opening, so the two may differ.
    hihat.pedalPosition = 64;
    EXPECT_EQ (inspector::textsFor (hihat, map).pedal, "Pedal: 50% abierto");
    hihat.pedalPosition = 127;
    EXPECT_EQ (inspector::textsFor (hihat, map).pedal, "Pedal: 0% abierto");
}
