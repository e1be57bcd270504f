#include "engine/AudioEngine.h"
#include "engine/EngineEventHub.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace enginetest;

namespace
{
constexpr double eventsRate = 48000.0;

std::vector<EngineEvent> drainAll (AudioEngine& engine)
{
    std::vector<EngineEvent> events;
    EngineTestAccess (engine).eventQueue.drain ([&] (const EngineEvent& e) { events.push_back (e); });
    return events;
}

std::vector<EngineEvent> ofKind (const std::vector<EngineEvent>& events, EngineEvent::Kind kind)
{
    std::vector<EngineEvent> out;
    for (const auto& e : events)
        if (e.kind == kind)
            out.push_back (e);
    return out;
}

HitEvent withOffset (HitEvent e, int offset, int channel)
{
    e.offset = offset;
    e.channel = channel;
    return e;
}
} // namespace

TEST (EngineEvents, HitsPedalAndChokesAreReportedOnTheFrameTheyTakeEffect)
{
    // Blocks of an odd size, so a frame is not a multiple of a power of two by chance.
    constexpr int block = 100;
    AudioEngine engine;
    EngineTestAccess inside (engine);
    inside.hiHatCC4.store (true);
    engine.prepareToRender (eventsRate, block);
    render (engine, 3 * block, block);
    EXPECT_TRUE (drainAll (engine).empty());

    ASSERT_TRUE (inside.hitQueue.push (withOffset (hit (piece::snare, 100), 0, 10)));
    ASSERT_TRUE (inside.hitQueue.push (withOffset (hit (piece::kick, 64), 37, 10)));
    HitEvent pedal;
    pedal.piece = piece::pedalMovement;
    pedal.velocity = 90;
    pedal.channel = 10;
    pedal.offset = 50;
    ASSERT_TRUE (inside.hitQueue.push (pedal));
    HitEvent choke = hit (piece::crash1, 0);
    choke.choke = true;
    choke.velocity = 120;
    choke.channel = 3;
    choke.offset = 99;
    ASSERT_TRUE (inside.hitQueue.push (choke));
    HitEvent unknown;
    unknown.piece = 12; // no such piece: no voice, no event
    unknown.velocity = 100;
    ASSERT_TRUE (inside.hitQueue.push (unknown));
    ASSERT_TRUE (inside.hitQueue.push (
        withOffset (hit (piece::tom1, 80), 5000, 10))); // past the block: its last frame
    render (engine, block, block);

    inside.testHit.store (piece::ride * 128 + 77);
    render (engine, 2 * block, block);

    const auto events = drainAll (engine);
    ASSERT_EQ (events.size(), 6u);

    const auto& snare = events[0];
    EXPECT_EQ (snare.kind, EngineEvent::Kind::hit);
    EXPECT_EQ (snare.frame, 300);
    EXPECT_EQ (snare.piece, piece::snare);
    EXPECT_EQ (snare.velocity, 100);
    EXPECT_EQ (snare.note, pieceTable[piece::snare].defaultNote);
    EXPECT_EQ (snare.channel, 10);

    EXPECT_EQ (events[1].kind, EngineEvent::Kind::hit);
    EXPECT_EQ (events[1].frame, 337);
    EXPECT_EQ (events[1].piece, piece::kick);

    EXPECT_EQ (events[2].kind, EngineEvent::Kind::pedal);
    EXPECT_EQ (events[2].frame, 350);
    EXPECT_EQ (events[2].value, 90);
    EXPECT_EQ (events[2].channel, 10);

    EXPECT_EQ (events[3].kind, EngineEvent::Kind::choke);
    EXPECT_EQ (events[3].frame, 399);
    EXPECT_EQ (events[3].piece, piece::crash1);
    EXPECT_EQ (events[3].value, 120);
    EXPECT_EQ (events[3].channel, 3);

    EXPECT_EQ (events[4].piece, piece::tom1);
    EXPECT_EQ (events[4].frame, 399);

    // A test hit sounds from the first frame of the next block, and has no note or channel.
    const auto& test = events[5];
    EXPECT_EQ (test.kind, EngineEvent::Kind::hit);
    EXPECT_EQ (test.frame, 400);
    EXPECT_EQ (test.piece, piece::ride);
    EXPECT_EQ (test.velocity, 77);
    EXPECT_EQ (test.note, -1);
    EXPECT_EQ (test.channel, 0);

    EXPECT_EQ (EngineControl (engine).framesRendered(), 600);

    // A new start begins the clock again.
    engine.prepareToRender (eventsRate, block);
    EXPECT_EQ (EngineControl (engine).framesRendered(), 0);
    inside.testHit.store (piece::snare * 128 + 10);
    render (engine, block, block);
    const auto again = drainAll (engine);
    ASSERT_EQ (again.size(), 1u);
    EXPECT_EQ (again[0].frame, 0);
}

TEST (EngineEvents, MetronomeBeatsCarryTheirFrameBarPositionAndTempo)
{
    struct Case
    {
        int blockSize; // longer than the engine's passes, and shorter
        float volume;
    };
    for (const auto c : { Case { 1000, 0.25f }, Case { 333, 0.0f } })
    {
        SCOPED_TRACE (c.blockSize);
        AudioEngine engine;
        EngineTestAccess inside (engine);
        engine.prepareToRender (eventsRate, c.blockSize);
        inside.metronome.bpm.store (120);
        inside.metronome.beatsPerBar.store (3);
        inside.metronome.metroVolume.store (c.volume);
        inside.metronome.metroOn.store (true);
        render (engine, 100000, c.blockSize);

        const auto beats = ofKind (drainAll (engine), EngineEvent::Kind::beat);
        ASSERT_EQ (beats.size(), 5u); // 0, 0.5, 1, 1.5 and 2 s
        for (size_t i = 0; i < beats.size(); ++i)
        {
            EXPECT_EQ (beats[i].frame, (std::int64_t) i * 24000);
            EXPECT_EQ (beats[i].beat, (int) i % 3);
            EXPECT_EQ (beats[i].beatsPerBar, 3);
            EXPECT_EQ (beats[i].bpm, 120.0f);
            EXPECT_EQ (beats[i].audible, c.volume > 0.0f);
        }
    }
}

TEST (EngineEvents, CountInStepsAreReportedWhereTheirClicksStart)
{
    AudioEngine engine;
    engine.prepareToRender (eventsRate, 480);
    render (engine, 960, 480);
    EngineTestAccess (engine).metronome.requestCountIn (2);
    const auto out = render (engine, 3 * 48000, 480);

    const auto steps = ofKind (drainAll (engine), EngineEvent::Kind::countInStep);
    ASSERT_EQ (steps.size(), 3u);
    // The request is taken on the first frame of the next block; a second boundary is
    // crossed on the frame after which whole seconds remain (see the metronome's tests).
    const std::int64_t start = 960;
    const std::vector<std::int64_t> frames { start, start + 47999, start + 95999 };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ (steps[i].frame, frames[i]);
        EXPECT_EQ (steps[i].beat, 2 - (int) i);
    }

    // The two clicks start where their steps say: silent before, sounding just after (the
    // click is a sine from phase 0, so its first frame is 0).
    for (size_t i = 0; i < 2; ++i)
    {
        const auto at = (size_t) (steps[i].frame - start);
        if (at > 0)
        {
            EXPECT_EQ (out.left[at - 1], 0.0f);
        }
        EXPECT_NE (out.left[at + 1], 0.0f);
    }
}

TEST (EngineEvents, TheHubHandsEveryEventToEveryListenerInOrder)
{
    EngineEventQueue queue;
    EngineEventHub hub;
    std::vector<std::int64_t> first, second, late;
    int lateId = 0;

    const int firstId = hub.addListener ([&] (const EngineEvent& e) { first.push_back (e.frame); });
    hub.addListener (
        [&] (const EngineEvent& e)
        {
            second.push_back (e.frame);
            // Added while events are handed out: from the next drain on.
            if (lateId == 0)
                lateId = hub.addListener ([&] (const EngineEvent& l) { late.push_back (l.frame); });
        });

    for (int i = 0; i < 3; ++i)
    {
        EngineEvent e;
        e.frame = i;
        queue.push (e);
    }
    EXPECT_EQ (hub.drain (queue), 3);
    EXPECT_EQ (first, (std::vector<std::int64_t> { 0, 1, 2 }));
    EXPECT_EQ (second, first);
    EXPECT_TRUE (late.empty());
    EXPECT_EQ (hub.listenerCount(), 3);

    hub.removeListener (firstId);
    EngineEvent e;
    e.frame = 7;
    queue.push (e);
    EXPECT_EQ (hub.drain (queue), 1);
    EXPECT_EQ (first.size(), 3u);
    EXPECT_EQ (second.back(), 7);
    EXPECT_EQ (late, (std::vector<std::int64_t> { 7 }));

    // A listener may remove itself while it runs; nothing is left pending.
    int selfId = 0;
    int calls = 0;
    selfId = hub.addListener (
        [&] (const EngineEvent&)
        {
            ++calls;
            hub.removeListener (selfId);
        });
    queue.push (e);
    queue.push (e);
    hub.drain (queue);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (hub.listenerCount(), 2);
    EXPECT_EQ (queue.pending(), 0);
}
