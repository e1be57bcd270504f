#include "core/PieceModel.h"
#include "engine/SampleBank.h"
#include "kits/KitImport.h"
#include "midi/Articulation.h"

#include <gtest/gtest.h>

using kitimport::SourceKit;

namespace
{
constexpr int none = -1;

constexpr int at (int s, int z)
{
    return slot::ofZone (s, z);
}

int firstSlot (const kitimport::SlotCandidates& c)
{
    return c.slots.empty() ? none : c.slots.front();
}

struct NameCase
{
    const char* name;
    int note;
    SourceKit::Format format;
    int slot;
    bool notMainSound;
};

constexpr auto H = SourceKit::Format::hydrogen;
constexpr auto S = SourceKit::Format::sfz;

kitimport::SourceInstrument instrument (const char* name, int note, int samples = 1)
{
    kitimport::SourceInstrument i;
    i.name = name;
    i.note = note;
    for (int k = 0; k < samples; ++k)
    {
        kitimport::SourceSample s;
        s.path = juce::String (name) + juce::String (k) + ".wav";
        i.samples.push_back (s);
    }
    return i;
}
} // namespace

TEST (KitImportMapping, NamesInBothLanguagesNotesAndKeys)
{
    const NameCase cases[] = {
        // English and Spanish names with their qualifiers (Hydrogen: the name first).
        { "Kick", -1, H, piece::kick, false },
        { "Bass Drum", -1, H, piece::kick, false },
        { "Bombo", -1, H, piece::kick, false },
        { "Snare", -1, H, piece::snare, false },
        { "Caja", -1, H, piece::snare, false },
        { "Tarola", -1, H, piece::snare, false },
        { "Closed HH", -1, H, piece::hihat, false },
        { "ClosedHH", -1, H, piece::hihat, false },
        { "HiHat", -1, H, piece::hihat, false },
        { "Charles cerrado", -1, H, piece::hihat, false },
        { "Hat Open", -1, H, slot::openHiHat, false },
        { "Charles abierto", -1, H, slot::openHiHat, false },
        { "Hat Pedal", -1, H, piece::pedal, false },
        { "Charles pedal", -1, H, piece::pedal, false },
        { "Hat Semi-Open", -1, H, slot::halfOpenHiHat, false },
        { "Hi-hat half open", -1, H, slot::halfOpenHiHat, false },
        { "Charles semiabierto", -1, H, slot::halfOpenHiHat, false },
        { "Tom Hi", -1, H, piece::tom1, false },
        { "Tom alto", -1, H, piece::tom1, false },
        { "Tom Mid", -1, H, piece::tom2, false },
        { "Tom medio", -1, H, piece::tom2, false },
        { "Tom Low", -1, H, piece::tom3, false },
        { "Floor Tom", -1, H, piece::tom3, false },
        { "Tom de piso", -1, H, piece::tom3, false },
        { "Tom 1", -1, H, piece::tom1, false },
        { "Crash", -1, H, piece::crash1, false },
        { "Crash 2", -1, H, piece::crash2, false },
        { "Ride", -1, H, piece::ride, false },
        // A zone of a piece: that zone's own sounds, whatever the note says.
        { "Ride Bell", 51, H, at (piece::ride, zone::bell), false },
        { "Bell", -1, H, at (piece::ride, zone::bell), false },
        { "Side Stick", 38, H, at (piece::snare, zone::crossStick), false },
        { "Cross Stick", 38, H, at (piece::snare, zone::crossStick), false },
        { "Sidestick", -1, H, at (piece::snare, zone::crossStick), false },
        { "XStick", -1, H, at (piece::snare, zone::crossStick), false },
        { "Snare Rimshot", 40, H, at (piece::snare, zone::rim), false },
        { "Rim Shot", -1, H, at (piece::snare, zone::rim), false },
        { "Rim", -1, H, at (piece::snare, zone::rim), false },
        { "Golpe de aro", 38, H, at (piece::snare, zone::rim), false },
        { "Tom 1 Rim", 48, H, at (piece::tom1, zone::rim), false },
        { "Floor Tom Rim", 43, H, at (piece::tom3, zone::rim), false },
        { "Edge", -1, H, at (piece::crash1, zone::edge), false },
        { "Crash edge", 49, H, at (piece::crash1, zone::edge), false },
        { "Crash 2 Edge", 57, H, at (piece::crash2, zone::edge), false },
        { "Ride Edge", 59, H, at (piece::ride, zone::edge), false },
        { "HiHat Edge", 42, H, at (piece::hihat, zone::edge), false },
        // Not the main sound of its piece, whatever the note says.
        { "Snare Roll", 38, H, none, true },
        { "Redoble", 38, H, none, true },
        // A name that says something else: no slot, the note is not asked.
        { "Cowbell", 42, H, none, false },
        { "Splash", 49, H, none, false },
        // Hydrogen kits often number their notes from 36: the name wins over the note.
        { "Kick", 60, H, piece::kick, false },
        { "Snare", 37, H, piece::snare, false },
        { "Hat Open", 38, H, slot::openHiHat, false },
        // A name that says nothing: the General MIDI note.
        { "Inst 3", 38, H, piece::snare, false },
        { "Sample", 46, H, slot::openHiHat, false },
        { "Sample", 43, H, piece::tom3, false },
        { "Sample", 57, H, piece::crash2, false },
        { "Sample", 37, H, at (piece::snare, zone::crossStick), false },
        { "Sample", 60, H, none, false },
        // SFZ: the key first, then the name.
        { "", 36, S, piece::kick, false },
        { "crash", 38, S, piece::snare, false },
        { "hh", 46, S, slot::openHiHat, false },
        { "hihat half open", 46, S, slot::halfOpenHiHat, false },
        { "samples/ride/ride_01", 60, S, piece::ride, false },
        { "snare_hard", -1, S, piece::snare, false },
        { "", 53, S, at (piece::ride, zone::bell), false },
        { "Snare Rimshot", 40, S, at (piece::snare, zone::rim), false }, // a zone's name wins over the key
        { "", 44, S, piece::pedal, false },
        { "", 59, S, piece::ride, false },
    };
    for (auto& c : cases)
    {
        const auto got = kitimport::candidatesFor (instrument (c.name, c.note), c.format);
        EXPECT_EQ (firstSlot (got), c.slot) << c.name << " note " << c.note;
        EXPECT_EQ (got.notMainSound, c.notMainSound) << c.name << " note " << c.note;
    }
}

TEST (KitImportMapping, LayerByTheCentreOfTheVelocityRange)
{
    struct
    {
        int lo, hi, layer;
    } cases[] = {
        { 1, 42, layer::soft },    { 41, 44, layer::soft },   { 42, 44, layer::medium }, { 1, 127, layer::medium },
        { 43, 85, layer::medium }, { 84, 85, layer::medium }, { 85, 86, layer::hard },   { 100, 127, layer::hard },
        { 127, 127, layer::hard }, { 0, 0, layer::soft },
    };
    for (auto& c : cases)
        EXPECT_EQ (kitimport::layerForVelocityRange (c.lo, c.hi), c.layer) << c.lo << ".." << c.hi;
}

TEST (KitImportMapping, TheBetterMatchWinsAndTheOtherIsReported)
{
    SourceKit kit;
    kit.format = H;
    kit.instruments = {
        instrument ("Snare 2", 38),    // 0: a second snare
        instrument ("Snare", 40),      // 1: the better match for the snare
        instrument ("Crash", 49),      // 2: crash1
        instrument ("Crash Jazz", 57), // 3: no number: takes crash2 once crash1 is gone
        instrument ("Tom Low", 41),    // 4: loses tom3 to the floor tom, takes tom2
        instrument ("Floor Tom", 43),  // 5
        instrument ("Kick", 36, 0),    // 6: no samples: takes no slot
        instrument ("Inst", 36),       // 7: the kick by its GM note
        instrument ("Bombo", 35),      // 8: by name, better than a note
    };
    const auto m = kitimport::mapKit (kit);
    EXPECT_EQ (m.instrumentForSlot[piece::snare], 1);
    EXPECT_EQ (m.instrumentForSlot[piece::crash1], 2);
    EXPECT_EQ (m.instrumentForSlot[piece::crash2], 3);
    EXPECT_EQ (m.instrumentForSlot[piece::tom3], 5);
    EXPECT_EQ (m.instrumentForSlot[piece::tom2], 4);
    EXPECT_EQ (m.instrumentForSlot[piece::kick], 8);
    EXPECT_EQ (m.instrumentForSlot[slot::halfOpenHiHat], none);

    const auto report = m.lines.joinIntoString ("\n");
    EXPECT_TRUE (report.contains ("Sin ranura: \"Snare 2\" (snare es de \"Snare\")")) << report;
    EXPECT_TRUE (report.contains ("Sin ranura: \"Inst\" (kick es de \"Bombo\")")) << report;
    EXPECT_TRUE (report.contains ("Sin ranura: \"Kick\" (sin samples)")) << report;

    // Each instrument in at most one slot.
    for (int s = 0; s < slot::count; ++s)
        for (int t = s + 1; t < slot::count; ++t)
        {
            if (m.instrumentForSlot[(size_t) s] >= 0)
            {
                EXPECT_NE (m.instrumentForSlot[(size_t) s], m.instrumentForSlot[(size_t) t]);
            }
        }
}

TEST (KitImportMapping, RoundRobinsKeepKitOrderUpToEight)
{
    SourceKit kit;
    kit.format = S;
    auto snare = instrument ("", 38, 10); // ten hard round robins
    for (auto& s : snare.samples)
        s.loVel = 100;
    snare.samples.push_back (snare.samples.front());
    snare.samples.back().loVel = 1;
    snare.samples.back().hiVel = 30;
    snare.samples.back().path = "soft.wav";
    kit.instruments = { snare };

    const auto m = kitimport::mapKit (kit);
    const auto& hard = m.layers[piece::snare][layer::hard];
    ASSERT_EQ (hard.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (hard[(size_t) i].path, kit.instruments[0].samples[(size_t) i].path);
    ASSERT_EQ (m.layers[piece::snare][layer::soft].size(), 1u);
    EXPECT_EQ (m.layers[piece::snare][layer::soft][0].path, "soft.wav");
    // The layer folders keep eight; the manifest every one, by velocity range.
    EXPECT_TRUE (m.lines.joinIntoString ("\n").contains ("Más de 8 samples en snare/hard: 2 solo en kit-layers-v1.xml"));
    const auto& ranges = m.ranges[piece::snare];
    ASSERT_EQ (ranges.size(), 2u);
    EXPECT_EQ (ranges[0].loVel, 1);
    EXPECT_EQ (ranges[0].variations.size(), 1u);
    EXPECT_EQ (ranges[1].loVel, 100);
    ASSERT_EQ (ranges[1].variations.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (ranges[1].variations[(size_t) i].path, kit.instruments[0].samples[(size_t) i].path);
}

TEST (KitImportMapping, SfzNoteNames)
{
    struct
    {
        const char* text;
        int note;
    } cases[] = { { "36", 36 }, { "c4", 60 },  { "C#4", 61 }, { "db4", 61 }, { "c-1", 0 },  { "g9", 127 },
                  { "a9", -1 }, { "128", -1 }, { "x4", -1 },  { "c", -1 },   { "c4-", -1 }, { " e2 ", 40 } };
    for (auto& c : cases)
        EXPECT_EQ (kitimport::parseSfzNote (c.text), c.note) << c.text;
}
