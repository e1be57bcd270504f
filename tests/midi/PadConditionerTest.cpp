#include "midi/MidiHitRouter.h"
#include "midi/MidiInputHandler.h"
#include "midi/PadConditioner.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Verdict = PadConditioner::Verdict;

struct Strike
{
    PieceId piece;
    int velocity;
    double ms;
    Verdict expected;
    bool open = false;
};

void play (const PadConditioning& c, std::initializer_list<Strike> strikes, const char* what)
{
    PadParameters parameters;
    parameters.publish (c);
    PadConditioner conditioner (&parameters);
    int i = 0;
    for (const auto& s : strikes)
    {
        if (s.piece == piece::pedalMovement)
            conditioner.pedalMoved (s.ms);
        else
            EXPECT_EQ (conditioner.strike (s.piece, s.velocity, s.open, s.ms).verdict, s.expected) << what << " #" << i;
        ++i;
    }
}
} // namespace

TEST (PadConditioner, TheDefaultsChangeNothing)
{
    PadParameters parameters;
    PadConditioner conditioner (&parameters);
    double t = 0.0;
    for (int v = 1; v <= 127; ++v)
        for (PieceId id = 0; id < piece::count; ++id)
        {
            const auto r = conditioner.strike (id, v, id == piece::hihat, t += 0.1);
            ASSERT_EQ (r.verdict, Verdict::keep);
            ASSERT_EQ (r.velocity, v);
        }
    EXPECT_TRUE (PadConditioning {}.isDefault());
}

TEST (PadConditioner, EachFilterDropsOnlyWhatItShould)
{
    PadConditioning mask;
    mask.pads[piece::snare].maskMs = 20.0f; // weaker than 50 % of the first
    play (mask,
          { { piece::snare, 100, 0.0, Verdict::keep },
            { piece::snare, 20, 8.0, Verdict::retrigger }, // the ring of the head
            { piece::snare, 60, 12.0, Verdict::keep },     // a real flam: strong enough
            { piece::snare, 20, 40.0, Verdict::keep },     // after the mask
            { piece::tom1, 20, 41.0, Verdict::keep } },    // another piece
          "mask");

    PadConditioning crosstalk;
    crosstalk.pads[piece::tom1].crosstalkMs = 10.0f;
    crosstalk.pads[piece::tom1].crosstalkPercent = 20;
    crosstalk.pads[piece::tom1].crosstalkFrom = 1u << piece::kick;
    play (crosstalk,
          { { piece::kick, 110, 0.0, Verdict::keep },
            { piece::tom1, 12, 3.0, Verdict::crosstalk }, // 12 < 22
            { piece::tom1, 60, 4.0, Verdict::keep },
            { piece::kick, 110, 100.0, Verdict::keep },
            { piece::tom1, 12, 111.0, Verdict::keep }, // outside the window
            { piece::snare, 110, 200.0, Verdict::keep },
            { piece::tom1, 12, 201.0, Verdict::keep } }, // not a chosen source
          "crosstalk");

    PadConditioning floor;
    floor.pads[piece::kick].minVelocity = 10;
    play (floor, { { piece::kick, 9, 0.0, Verdict::belowMinimum }, { piece::kick, 10, 1.0, Verdict::keep } },
          "minimum");

    PadConditioning guard;
    guard.hiHatGuardMs = 30.0f;
    play (guard,
          { { piece::pedalMovement, 0, 0.0, Verdict::keep },
            { piece::hihat, 90, 10.0, Verdict::hiHatGuard, true }, // the stomp's open note
            { piece::hihat, 90, 11.0, Verdict::keep, false },      // a closed stroke is played
            { piece::hihat, 90, 45.0, Verdict::keep, true },
            { piece::pedal, 80, 100.0, Verdict::keep },
            { piece::pedal, 70, 110.0, Verdict::hiHatGuard }, // the same stomp's second chick
            { piece::pedal, 70, 140.0, Verdict::keep } },
          "guard");
}

TEST (PadConditioner, TheCurveSpansWhatThePadSends)
{
    PadSettings s;
    s.low = 10;
    s.high = 90;
    EXPECT_EQ (PadConditioner::shape (s, 5), 1);
    EXPECT_EQ (PadConditioner::shape (s, 10), 1);
    EXPECT_EQ (PadConditioner::shape (s, 50), 64);
    EXPECT_EQ (PadConditioner::shape (s, 90), 127);
    EXPECT_EQ (PadConditioner::shape (s, 127), 127);
    for (const float curve : { -1.0f, -0.3f, 0.4f, 1.0f })
    {
        s.curve = curve;
        int last = 0;
        for (int v = 1; v <= 127; ++v)
        {
            const int out = PadConditioner::shape (s, v);
            ASSERT_GE (out, last) << curve;
            last = out;
        }
        EXPECT_EQ ((PadConditioner::shape (s, 50) > 64), curve > 0.0f) << curve;
    }
}

TEST (PadConditioner, ADroppedStrikeIsNeitherQueuedNorRecordedAndTheLogMarksIt)
{
    NoteTable noteMap;
    midimap::publishMidiMap (defaultMidiMap(), noteMap);
    std::atomic<int> pedalPosition { -1 };
    std::atomic<bool> cc4 { true }, recording { true };
    auto queue = std::make_unique<HitQueue>();
    PadParameters parameters;
    PadConditioning c;
    c.pads[piece::snare].maskMs = 20.0f;
    c.pads[piece::snare].curve = 0.5f;
    parameters.publish (c);

    MidiHitRouter router (noteMap, pedalPosition, cc4, *queue);
    router.recordSoundless (&recording);
    router.conditionWith (&parameters);

    const auto first = router.route (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100), 0, 1000.0);
    EXPECT_TRUE (first.hitQueued);
    EXPECT_GT (first.velocity, 100); // the curve lifts it
    const auto second = router.route (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 20), 0, 1008.0);
    EXPECT_FALSE (second.hitQueued);
    EXPECT_EQ (second.verdict, Verdict::retrigger);
    EXPECT_EQ (queue->pending(), 1); // nothing for the take either

    const auto line = MidiInputHandler::formatLogLine (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 20),
                                                       second.piece, second.zone, second.verdict);
    EXPECT_TRUE (line.endsWith ("| Velocity 20 | descartado: redisparo")) << line;

    // The hi-hat guard knows the factory map's open note 46 too: a stomp's 46 is dropped, a
    // closed stroke at the same moment is not.
    c.hiHatGuardMs = 30.0f;
    parameters.publish (c);
    router.route (juce::MidiMessage::controllerEvent (10, 4, 127), 0, 2000.0);
    EXPECT_EQ (router.route (juce::MidiMessage::noteOn (10, 46, (juce::uint8) 80), 0, 2010.0).verdict, Verdict::hiHatGuard);
    EXPECT_TRUE (router.route (juce::MidiMessage::noteOn (10, 42, (juce::uint8) 80), 0, 2011.0).hitQueued);
}
