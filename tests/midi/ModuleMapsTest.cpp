#include "midi/ModuleMaps.h"
#include "MidiTestSupport.h"
#include "midi/MidiHitRouter.h"
#include "midi/MidiInputHandler.h"
#include "midi/MidiLearn.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
struct ZoneRig
{
    ZoneRig() { learn.loadMidiMap(); }

    HitEvent strike (int note, int velocity = 100)
    {
        router.route (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity));
        HitEvent e;
        e.piece = piece::none;
        queue->drain ([&e] (const HitEvent& queued) { e = queued; });
        return e;
    }

    NoteTable noteMap;
    PadParameters pads;
    MidiLearn learn { noteMap, &pads };
    std::atomic<int> pedalPosition { -1 };
    std::atomic<bool> cc4 { true };
    std::unique_ptr<HitQueue> queue = std::make_unique<HitQueue>();
    MidiHitRouter router { noteMap, pedalPosition, cc4, *queue };
};
} // namespace

TEST (ModuleMaps, EveryModuleMapsEachNoteOnceToAZoneItsPieceHas)
{
    ASSERT_GE (modules::all().size(), 5u);
    EXPECT_STREQ (modules::all().front().id, modules::defaultId);
    EXPECT_EQ (modules::mapOf (modules::all().front()).map, defaultMidiMap());
    EXPECT_TRUE (modules::mapOf (modules::all().front()).articulations.empty());

    std::set<juce::String> ids;
    for (const auto& m : modules::all())
    {
        EXPECT_TRUE (ids.insert (m.id).second) << m.id;
        EXPECT_EQ (modules::find (m.id), &m);
        std::set<int> notes;
        std::set<PieceId> pieces;
        for (const auto& n : m.notes)
        {
            EXPECT_TRUE (notes.insert (n.note).second) << m.id << " note " << n.note << " twice";
            EXPECT_TRUE (zone::pieceHas (n.piece, n.zone)) << m.id << " note " << n.note;
            EXPECT_TRUE (! n.open || n.piece == piece::hihat) << m.id << " note " << n.note;
            pieces.insert (n.piece);
        }
        if (! m.notes.empty())
        {
            EXPECT_EQ (pieces.size(), (size_t) piece::count) << m.id << " leaves a piece without a note";
        }
    }
    EXPECT_EQ (modules::find ("nope"), nullptr);
}

TEST (ModuleMaps, TheVDrumsZoneNotesReachTheEngineWithTheirZones)
{
    miditest::ScopedDataFolder data;
    ZoneRig rig;
    ASSERT_TRUE (rig.learn.chooseModule ("roland-td"));

    struct Case
    {
        int note;
        PieceId piece;
        int zone;
        bool open;
    };
    const Case cases[] = {
        { 38, piece::snare, zone::main, false },       { 40, piece::snare, zone::rim, false },
        { 37, piece::snare, zone::crossStick, false }, { 50, piece::tom1, zone::rim, false },
        { 47, piece::tom2, zone::rim, false },         { 58, piece::tom3, zone::rim, false },
        { 22, piece::hihat, zone::edge, false },       { 26, piece::hihat, zone::edge, true },
        { 46, piece::hihat, zone::main, true },        { 55, piece::crash1, zone::edge, false },
        { 52, piece::crash2, zone::edge, false },      { 59, piece::ride, zone::edge, false },
        { 53, piece::ride, zone::bell, false },        { 36, piece::kick, zone::main, false },
    };
    for (const auto& c : cases)
    {
        const auto e = rig.strike (c.note);
        EXPECT_EQ (e.piece, c.piece) << c.note;
        EXPECT_EQ (e.zone, c.zone) << c.note;
        EXPECT_EQ (e.open, c.open) << c.note;
        EXPECT_EQ (e.velocity, 100) << c.note;
    }

    // The log line names the zone where the line is made; a main zone keeps the plain line.
    const auto rim = juce::MidiMessage::noteOn (10, 40, (juce::uint8) 90);
    EXPECT_TRUE (
        MidiInputHandler::formatLogLine (rim, piece::snare, zone::rim).endsWith ("| Velocity 90 | Tarola aro"));
    EXPECT_TRUE (MidiInputHandler::formatLogLine (rim, piece::snare, zone::main).endsWith ("| Velocity 90"));
    EXPECT_EQ (MidiLearn::lastHitText (piece::ride, 53, zone::bell), "Ultimo golpe: Ride campana (MIDI 53)");

    // The kit view lights the piece for any of its zones; a strike the pads dropped lights nothing.
    std::array<double, piece::count> times {};
    std::array<int, piece::count> velocities {};
    const auto tick = rig.learn.takeLearnNotes ({ { 10, 53, 70, 0 }, { 10, 40, 90, 0, true } }, piece::crash1, 5.0,
                                                times, velocities);
    EXPECT_EQ (times[piece::ride], 5.0);
    EXPECT_EQ (velocities[piece::ride], 70);
    EXPECT_EQ (times[piece::snare], 0.0);
    EXPECT_EQ (tick.lastHitText, "Ultimo golpe: Ride campana (MIDI 53)");
}

TEST (ModuleMaps, TheChoiceIsSavedWithTheMapAndRestoreGoesBackToIt)
{
    miditest::ScopedDataFolder scoped;
    const auto data = scoped.folder;
    {
        ZoneRig rig;
        ASSERT_TRUE (rig.learn.chooseModule ("roland-td"));

        // "Mapear MIDI" on top: the rim key learned for the ride plays the ride's main zone.
        rig.learn.setLearnActive (true);
        std::array<double, piece::count> times {};
        std::array<int, piece::count> velocities {};
        rig.learn.takeLearnNotes ({ { 10, 40, 100, rig.learn.mappingGeneration.load() } }, piece::ride, 1.0, times,
                                  velocities);
        auto e = rig.strike (40);
        EXPECT_EQ (e.piece, piece::ride);
        EXPECT_EQ (e.zone, zone::main);
        EXPECT_EQ (rig.strike (37).zone, zone::crossStick);

        // The old mapping file keeps one piece per key, for versions that read only it.
        const auto json = juce::JSON::parse (data.getChildFile ("mapping-v2.json"));
        EXPECT_EQ ((int) json.getProperty ("n1189", -1), piece::snare);
        EXPECT_EQ ((int) json.getProperty ("n1192", -1), piece::ride);

        // A restart reads the module, the zones and the learned key back.
        ZoneRig again;
        EXPECT_EQ (again.learn.moduleId, "roland-td");
        EXPECT_EQ (again.strike (37).zone, zone::crossStick);
        EXPECT_EQ (again.strike (40).piece, piece::ride);

        // "Restaurar mapa" gives the module's map back, not the factory one.
        ASSERT_TRUE (again.learn.restoreFactoryMap());
        e = again.strike (40);
        EXPECT_EQ (e.piece, piece::snare);
        EXPECT_EQ (e.zone, zone::rim);
        EXPECT_EQ (again.learn.moduleId, "roland-td");

        ASSERT_TRUE (again.learn.chooseModule ("general-midi"));
        EXPECT_EQ (again.learn.midiMap, defaultMidiMap());
        EXPECT_EQ (again.strike (40).piece, piece::none);
        EXPECT_FALSE (again.learn.chooseModule ("nope"));
        EXPECT_EQ (again.learn.moduleId, "general-midi");
    }
}

TEST (PadsFile, KeepsWhatItCanAndClampsTheRest)
{
    padsfile::Contents c;
    c.module = "alesis";
    c.articulations[1192] = { zone::rim, false };
    c.articulations[1178] = { zone::edge, true };
    c.pads.pads[piece::snare].maskMs = 20.0f;
    c.pads.pads[piece::tom1].crosstalkFrom = 1u << piece::kick;
    c.pads.pads[piece::tom1].crosstalkMs = 10.0f;
    c.pads.hiHatGuardMs = 30.0f;
    c.inputs = { "TD-17 MIDI 1", "Pads" };
    const auto back = padsfile::fromJson (juce::JSON::parse (juce::JSON::toString (padsfile::toJson (c))));
    ASSERT_TRUE (back);
    EXPECT_EQ (back->module, c.module);
    EXPECT_EQ (back->articulations, c.articulations);
    EXPECT_EQ (back->pads, c.pads);
    EXPECT_EQ (back->inputs, c.inputs);

    const auto odd = padsfile::fromJson (juce::JSON::parse (R"({
        "zones": { "n99999": "rim", "x-3": "rim", "n12": "nose", "n13": "main", "n14": "bell" },
        "pads": { "snare": { "maskMs": 1e300, "low": 200, "high": -4, "curve": "x",
                             "crosstalkFrom": [ "snare", "kick", 3 ] }, "gong": { "min": 9 } },
        "hiHatGuardMs": -5, "inputs": [ "", 7, "A", "A" ] })"));
    ASSERT_TRUE (odd);
    EXPECT_EQ (odd->articulations.size(), 1u); // only n14
    const auto& snare = odd->pads.pads[piece::snare];
    EXPECT_EQ (snare.maskMs, PadConditioning::maxWindowMs);
    EXPECT_EQ (snare.low, 126);
    EXPECT_EQ (snare.high, 127);
    EXPECT_EQ (snare.curve, 0.0f);
    EXPECT_EQ (snare.crosstalkFrom, 1u << piece::kick); // never from itself
    EXPECT_EQ (odd->pads.hiHatGuardMs, 0.0f);
    EXPECT_EQ (odd->inputs, juce::StringArray { "A" });
    EXPECT_FALSE (padsfile::fromJson (juce::JSON::parse ("[1]")));
}
