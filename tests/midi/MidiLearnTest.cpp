#include "midi/MidiLearn.h"
#include "MidiTestSupport.h"
#include "midi/MidiHitRouter.h"

#include <gtest/gtest.h>

namespace
{
struct LearnRig
{
    LearnRig() { learn.loadMidiMap(); }

    /** A note as the MIDI thread would stamp it right now. */
    LearnNote strike (int channel, int note, int velocity) const
    {
        return { channel, note, velocity, learn.mappingGeneration.load() };
    }

    MidiLearn::TickResult tick (const std::vector<LearnNote>& notes, PieceId target)
    {
        return learn.takeLearnNotes (notes, target, 1000.0 + ticks++, lastHitTime, lastHitVelocity);
    }

    miditest::ScopedDataFolder data;
    NoteTable noteMap;
    MidiLearn learn { noteMap };
    std::array<double, piece::count> lastHitTime {};
    std::array<int, piece::count> lastHitVelocity {};
    int ticks = 0;
};
} // namespace

TEST (MidiLearn, LearningTom1FromChannel2WritesTheFileAndPlays)
{
    LearnRig rig;
    rig.learn.setLearnActive (true);
    EXPECT_TRUE (rig.learn.isLearnActive());

    const auto result = rig.tick ({ rig.strike (2, 50, 100) }, piece::tom1);

    EXPECT_TRUE (result.learnEnded);
    EXPECT_FALSE (rig.learn.isLearnActive());
    EXPECT_EQ (result.statusText, "Tom 1 asignado: CH 2 nota 50");
    EXPECT_EQ (result.lastHitText, "Ultimo golpe: Tom 1 (MIDI 50)");
    EXPECT_EQ (rig.learn.midiMap.at (178), piece::tom1);
    EXPECT_EQ (rig.noteMap[178].load(), piece::tom1);
    EXPECT_EQ (rig.lastHitVelocity[piece::tom1], 100);
    EXPECT_GT (rig.lastHitTime[piece::tom1], 0.0);

    const auto file = rig.data.folder.getChildFile ("mapping-v2.json");
    const auto json = juce::JSON::parse (file);
    EXPECT_EQ ((int) json.getProperty ("n178", -1), 4);
    EXPECT_EQ ((int) json.getProperty ("n1188", -1), 8); // the rest of the map is kept

    // The next strike of that pad plays Tom 1.
    std::atomic<int> pedalPosition { -1 };
    std::atomic<bool> cc4 { true };
    auto queue = std::make_unique<HitQueue>();
    MidiHitRouter router (rig.noteMap, pedalPosition, cc4, *queue);
    router.route (juce::MidiMessage::noteOn (2, 50, (juce::uint8) 90));
    const auto events = miditest::drainAll (*queue);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (miditest::sameEvent (events[0], { piece::tom1, 90, 50, -1 }));
}

TEST (MidiLearn, NotesThatMustNotBeLearned)
{
    struct Case
    {
        const char* what;
        bool stampBeforeChange; // struck before the learn started / the piece changed
        bool changePiece;
        int velocity;
    };
    const std::vector<Case> cases {
        { "velocity 1", false, false, 1 },
        { "struck just before learning started", true, false, 100 },
        { "struck before the selected piece changed", true, true, 100 },
    };

    for (const auto& c : cases)
    {
        LearnRig rig;
        LearnNote early = rig.strike (1, 60, c.velocity);
        rig.learn.setLearnActive (true);
        if (c.changePiece)
        {
            early = rig.strike (1, 60, c.velocity);
            EXPECT_TRUE (rig.learn.selectedPieceChanged());
        }
        const auto note = c.stampBeforeChange ? early : rig.strike (1, 60, c.velocity);

        const auto result = rig.tick ({ note }, piece::snare);
        EXPECT_FALSE (result.learnEnded) << c.what;
        EXPECT_TRUE (rig.learn.isLearnActive()) << c.what;
        EXPECT_EQ (rig.learn.midiMap.count (60), 0u) << c.what;
        EXPECT_TRUE (result.statusText.isEmpty()) << c.what;
        EXPECT_FALSE (rig.data.folder.getChildFile ("mapping-v2.json").exists()) << c.what;

        // A fresh strike after all that is learned.
        EXPECT_TRUE (rig.tick ({ rig.strike (1, 60, 2) }, piece::snare).learnEnded) << c.what;
        EXPECT_EQ (rig.learn.midiMap.at (60), piece::snare) << c.what;
    }
}

TEST (MidiLearn, GenerationAdvancesOnEveryChange)
{
    LearnRig rig;
    const int g0 = rig.learn.mappingGeneration.load();
    EXPECT_FALSE (rig.learn.selectedPieceChanged()); // idle: nothing to protect
    EXPECT_EQ (rig.learn.mappingGeneration.load(), g0);

    rig.learn.setLearnActive (true);
    EXPECT_EQ (rig.learn.mappingGeneration.load(), g0 + 1);
    EXPECT_TRUE (rig.learn.selectedPieceChanged());
    EXPECT_EQ (rig.learn.mappingGeneration.load(), g0 + 2);
    rig.tick ({ rig.strike (10, 36, 50) }, piece::kick);
    EXPECT_EQ (rig.learn.mappingGeneration.load(), g0 + 3);
    rig.learn.setLearnActive (true);
    rig.learn.setLearnActive (false);
    EXPECT_EQ (rig.learn.mappingGeneration.load(), g0 + 5);
    rig.learn.restoreFactoryMap();
    EXPECT_EQ (rig.learn.mappingGeneration.load(), g0 + 6);
}

TEST (MidiLearn, KeyMovesToTheNewPieceOthersStay)
{
    LearnRig rig;
    rig.learn.setLearnActive (true);
    rig.tick ({ rig.strike (10, 42, 80) }, piece::crash1); // hi-hat's closed note

    EXPECT_EQ (rig.learn.midiMap.at (mapKey (10, 42)), piece::crash1);
    EXPECT_EQ (rig.learn.midiMap.at (mapKey (10, 46)), piece::hihat);
    EXPECT_EQ (rig.learn.midiMap.at (mapKey (10, 49)), piece::crash1);
    EXPECT_EQ (rig.learn.midiMap.size(), 11u);
    EXPECT_EQ (rig.noteMap[(size_t) mapKey (10, 42)].load(), piece::crash1);
    EXPECT_EQ (rig.lastHitVelocity[piece::crash1], 80);
    EXPECT_EQ (rig.lastHitVelocity[piece::hihat], 0);
}

TEST (MidiLearn, TwoNotesInOneTick)
{
    LearnRig rig;
    rig.learn.setLearnActive (true);

    const auto result = rig.tick ({ rig.strike (1, 60, 1),     // unmapped, not learnable: lights nothing
                                    rig.strike (1, 60, 90),    // learned
                                    rig.strike (10, 36, 70),   // too late to learn; lights the kick
                                    rig.strike (1, 61, 100) }, // learning is over: stays unmapped
                                  piece::ride);

    EXPECT_TRUE (result.learnEnded);
    EXPECT_EQ (result.statusText, "Ride asignado: CH 1 nota 60");
    EXPECT_EQ (rig.learn.midiMap.at (60), piece::ride);
    EXPECT_EQ (rig.learn.midiMap.count (61), 0u);
    EXPECT_EQ (rig.learn.midiMap.at (1188), piece::kick);
    EXPECT_EQ (rig.lastHitVelocity[piece::ride], 90);
    EXPECT_EQ (rig.lastHitVelocity[piece::kick], 70);
    EXPECT_EQ (result.lastHitText, "Ultimo golpe: Bombo (MIDI 36)"); // the last mapped note of the tick
}

TEST (MidiLearn, IdleNotesOnlyLightTheirPiece)
{
    LearnRig rig;
    const auto result = rig.tick ({ rig.strike (10, 36, 110), rig.strike (3, 3, 100) }, piece::crash1);
    EXPECT_FALSE (result.learnEnded);
    EXPECT_TRUE (result.statusText.isEmpty());
    EXPECT_EQ (result.lastHitText, "Ultimo golpe: Bombo (MIDI 36)");
    EXPECT_EQ (rig.lastHitVelocity[piece::kick], 110);
    EXPECT_DOUBLE_EQ (rig.lastHitTime[piece::kick], 1000.0);
    EXPECT_EQ (rig.learn.midiMap, defaultMidiMap());
}

TEST (MidiLearn, UnwritableFolderKeepsTheNewMap)
{
    LearnRig rig;
    miditest::ScopedUnwritableDataFolder blocked;

    rig.learn.setLearnActive (true);
    const auto result = rig.tick ({ rig.strike (2, 50, 100) }, piece::tom1);

    EXPECT_TRUE (result.learnEnded);
    EXPECT_EQ (result.statusText, "No se pudo guardar el mapa");
    EXPECT_EQ (rig.learn.midiMap.at (178), piece::tom1);
    EXPECT_EQ (rig.noteMap[178].load(), piece::tom1);

    rig.learn.midiMap.clear();
    EXPECT_FALSE (rig.learn.restoreFactoryMap());
    EXPECT_EQ (rig.learn.midiMap, defaultMidiMap());
    EXPECT_EQ (rig.noteMap[1188].load(), piece::kick);
}

TEST (MidiLearn, LoadAndRestore)
{
    LearnRig rig;
    const auto file = rig.data.folder.getChildFile ("mapping-v2.json");
    EXPECT_EQ (rig.learn.midiMap, defaultMidiMap()); // no file: factory map, nothing written
    EXPECT_FALSE (file.exists());

    file.replaceWithText (R"({"n1188": 8, "x36": 4, "n3000": 1, "n36": 12})");
    rig.learn.loadMidiMap();
    EXPECT_EQ (rig.learn.midiMap, (MidiMap { { 1188, 8 }, { 36, 4 } }));
    EXPECT_EQ (rig.noteMap[36].load(), piece::tom1);
    EXPECT_EQ (rig.noteMap[1190].load(), piece::none); // the snare's factory key is gone

    file.replaceWithText ("{}");
    rig.learn.loadMidiMap();
    EXPECT_TRUE (rig.learn.midiMap.empty());
    EXPECT_EQ (rig.noteMap[1188].load(), piece::none);

    file.replaceWithText ("broken");
    rig.learn.loadMidiMap();
    EXPECT_EQ (rig.learn.midiMap, defaultMidiMap());
    EXPECT_EQ (file.loadFileAsString(), "broken"); // never written at load

    rig.learn.midiMap.clear();
    rig.learn.setLearnActive (true);
    EXPECT_TRUE (rig.learn.restoreFactoryMap());
    EXPECT_FALSE (rig.learn.isLearnActive());
    EXPECT_EQ (rig.learn.midiMap, defaultMidiMap());
    EXPECT_EQ (file.loadFileAsString(), midimap::toFileText (defaultMidiMap()));
}

TEST (MidiLearn, Texts)
{
    EXPECT_EQ (MidiLearn::promptText (piece::snare), "Golpea: Tarola");
    EXPECT_EQ (MidiLearn::assignedText (piece::pedal, 10, 44), "Pedal HH asignado: CH 10 nota 44");
    EXPECT_EQ (MidiLearn::lastHitText (piece::hihat, 46), "Ultimo golpe: Hi-hat (MIDI 46)");
}
