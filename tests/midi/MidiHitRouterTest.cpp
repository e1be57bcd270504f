/*
 * Sends MIDI messages through the router and the input handler and checks the queued hits, the
 * pedal position, the returned outcome, the log lines and the learn notes. A rig holds the note
 * map, atomics and queues that these objects work on, and the table tests build a new one for each
 * case. The router puts hits into the hit queue, which tests empty with drainAll. The handler uses
 * the same router and also fills the input queues, emptied with takeAll; the last test exercises
 * those alone.
 */
#include "midi/MidiHitRouter.h"
#include "MidiTestSupport.h"
#include "midi/MidiInputHandler.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct RouterRig
{
    RouterRig() { midimap::publishMidiMap (defaultMidiMap(), noteMap); }

    NoteTable noteMap;
    std::atomic<int> pedalPosition { -1 };
    // Off unless a test turns it on. Pedal movements are queued as events only while it is on.
    std::atomic<bool> hiHatCC4 { false };
    // Members are initialised in the order they are declared. The queue has to stand above the
    // router, whose initialiser dereferences this pointer, and the router above the handler.
    std::unique_ptr<HitQueue> queue = std::make_unique<HitQueue>();
    MidiHitRouter router { noteMap, pedalPosition, hiHatCC4, *queue };
    MidiInputQueues queues;
    std::atomic<int> generation { 7 };
    MidiInputHandler handler { router, queues, generation };
};

juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage pedal (int value)
{
    // Controller 4 on channel 10 is what the router takes as the hi-hat pedal.
    return juce::MidiMessage::controllerEvent (10, 4, value);
}
} // namespace

TEST (MidiHitRouter, MessagesBecomeTheRightEvents)
{
    struct Case
    {
        const char* what;
        bool cc4;
        std::vector<juce::MidiMessage> messages;
        std::vector<HitEvent> expected;
        int pedalAfter;
    };

    // An expected event lists piece, velocity, note and pedal. { 2, 80, 42, 90 } is thus note 42
    // on piece 2 at velocity 80 with the pedal at 90. A pedal movement has piece -2, its value as
    // the velocity and no note, hence -1.
    const std::vector<Case> cases {
        { "kick on the factory map", false, { noteOn (10, 36, 100) }, { { 8, 100, 36, -1 } }, -1 },
        { "open hi-hat note strikes the hi-hat", false, { noteOn (10, 46, 64) }, { { 2, 64, 46, -1 } }, -1 },
        { "hi-hat carries the pedal with CC4 on",
          true,
          { pedal (90), noteOn (10, 42, 80) },
          { { -2, 90, -1, -1 }, { 2, 80, 42, 90 } },
          90 },
        { "hi-hat without pedal value yet", true, { noteOn (10, 42, 80) }, { { 2, 80, 42, -1 } }, -1 },
        { "CC4 off: pedal followed, nothing queued for it",
          false,
          { pedal (90), noteOn (10, 42, 80) },
          { { 2, 80, 42, -1 } },
          90 },
        { "pedal only attached to the hi-hat",
          true,
          { pedal (30), noteOn (10, 38, 50) },
          { { -2, 30, -1, -1 }, { 6, 50, 38, -1 } },
          30 },
        { "other controllers are ignored", true, { juce::MidiMessage::controllerEvent (10, 7, 90) }, {}, -1 },
        { "channel 1 plays nothing", true, { noteOn (1, 36, 100) }, {}, -1 },
        { "velocity 0 is a note-off", true, { noteOn (10, 36, 0) }, {}, -1 },
        { "note-off plays nothing", true, { juce::MidiMessage::noteOff (10, 36, (juce::uint8) 64) }, {}, -1 },
    };

    for (const auto& c : cases)
    {
        // The pedal position outlives a message, so a rig shared between cases would pass the
        // pedal value of one on to the next.
        RouterRig rig;
        rig.hiHatCC4 = c.cc4;
        for (const auto& m : c.messages)
            rig.router.route (m);

        const auto events = miditest::drainAll (*rig.queue);
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ (events.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_TRUE (miditest::sameEvent (events[i], c.expected[i]))
                << c.what << ": event " << i << " = {" << events[i].piece << ", " << events[i].velocity << ", "
                << events[i].note << ", " << events[i].pedal << "}";
        // The position follows the pedal even with CC4 off: that case queues no pedal event but
        // still ends at 90.
        EXPECT_EQ (rig.pedalPosition.load(), c.pedalAfter) << c.what;
    }
}

TEST (MidiHitRouter, EdgeGrabOnACymbalNoteChokesThatPiece)
{
    // Polyphonic aftertouch (key pressure) is looked up like a note-on; only crash 1,
    // crash 2 and the ride choke, and only from the threshold up.
    const auto pressure = [] (int channel, int note, int value)
    { return juce::MidiMessage::aftertouchChange (channel, note, value); };
    struct Case
    {
        const char* what;
        juce::MidiMessage message;
        PieceId choked; // none: nothing queued
    };
    const Case cases[] = {
        { "crash 1 grabbed hard", pressure (10, 49, 127), piece::crash1 },
        { "crash 2 at the threshold", pressure (10, 57, MidiHitRouter::chokeThreshold), piece::crash2 },
        { "ride grabbed", pressure (10, 51, 100), piece::ride },
        { "below the threshold is the release", pressure (10, 49, MidiHitRouter::chokeThreshold - 1), piece::none },
        { "an unmapped note", pressure (10, 60, 127), piece::none },
        { "the channel is part of the key", pressure (1, 49, 127), piece::none },
        { "a drum", pressure (10, 38, 127), piece::none },
        { "the hi-hat", pressure (10, 42, 127), piece::none },
        { "channel pressure is not an edge grab", juce::MidiMessage::channelPressureChange (10, 127), piece::none },
        { "learned crash 2 note on channel 3", pressure (3, 70, 90), piece::crash2 },
        { "learned drum note on channel 3", pressure (3, 71, 127), piece::none },
    };

    for (const auto& c : cases)
    {
        RouterRig rig;
        // Adds two learned notes directly to the map, keyed by channel and note together. Note 71
        // leads to a tom, which shows that a mapped note alone is not enough to choke.
        rig.noteMap[(size_t) mapKey (3, 70)] = piece::crash2;
        rig.noteMap[(size_t) mapKey (3, 71)] = piece::tom1;
        const auto outcome = rig.router.route (c.message);
        const auto events = miditest::drainAll (*rig.queue);
        // Key pressure is never a strike or a hit, even when it queues a choke.
        EXPECT_FALSE (outcome.strike) << c.what;
        EXPECT_FALSE (outcome.hitQueued) << c.what;
        EXPECT_EQ (outcome.chokeQueued, c.choked != piece::none) << c.what;
        if (c.choked == piece::none)
        {
            // A case without a choke must leave the queue empty, and it ends here because there is
            // no event to look at.
            EXPECT_TRUE (events.empty()) << c.what;
            continue;
        }
        ASSERT_EQ (events.size(), 1u) << c.what;
        EXPECT_TRUE (events[0].choke) << c.what;
        EXPECT_EQ (events[0].piece, c.choked) << c.what;
        EXPECT_EQ (events[0].note, c.message.getNoteNumber()) << c.what;
        // A choke carries the pressure value in its velocity field.
        EXPECT_EQ (events[0].velocity, c.message.getAfterTouchValue()) << c.what;
    }
}

TEST (MidiHitRouter, OutcomeOfEachMessage)
{
    struct Case
    {
        juce::MidiMessage message;
        bool cc4, strike, hitQueued, pedalQueued;
    };
    // A strike and a queued hit are separate results: the unmapped note is a strike without a hit.
    // The pedal is queued only with CC4 on, and a note-on with velocity 0 is not a strike.
    const Case cases[] = {
        { noteOn (1, 36, 100), true, true, false, false }, // unmapped: plays nothing, still learnable
        { noteOn (10, 36, 100), true, true, true, false }, { noteOn (10, 36, 0), true, false, false, false },
        { pedal (10), true, false, false, true },          { pedal (10), false, false, false, false },
    };
    for (const auto& c : cases)
    {
        RouterRig rig;
        rig.hiHatCC4 = c.cc4;
        const auto outcome = rig.router.route (c.message);
        EXPECT_EQ (outcome.strike, c.strike) << c.message.getDescription();
        EXPECT_EQ (outcome.hitQueued, c.hitQueued) << c.message.getDescription();
        EXPECT_EQ (outcome.pedalQueued, c.pedalQueued) << c.message.getDescription();
        // The queue of a new rig has room, so nothing can be dropped here.
        EXPECT_EQ (outcome.dropped, 0);
    }
}

TEST (MidiHitRouter, FullQueueDropsHitsAndStaysConsistent)
{
    RouterRig rig;
    rig.hiHatCC4 = true;
    // Fills the queue to the last free place. The velocities run from 1 to 127 and start over,
    // which makes a lost or reordered event show up below.
    for (int i = 0; i < HitQueue::capacity - 1; ++i)
        rig.router.route (noteOn (10, 36, 1 + i % 127));
    ASSERT_EQ (rig.queue->pending(), HitQueue::capacity - 1);

    EXPECT_EQ (rig.router.route (noteOn (10, 38, 100)).dropped, 1); // lost
    EXPECT_EQ (rig.router.route (pedal (55)).dropped, 1);           // lost, yet the pedal position follows
    // The position is kept outside the queue, so a full queue does not leave it out of date.
    EXPECT_EQ (rig.pedalPosition.load(), 55);

    const auto events = miditest::drainAll (*rig.queue);
    ASSERT_EQ ((int) events.size(), HitQueue::capacity - 1);
    // The queued kicks are unchanged and in order: the newcomers were refused and did not
    // overwrite older events.
    for (int i = 0; i < (int) events.size(); ++i)
        ASSERT_TRUE (miditest::sameEvent (events[(size_t) i], { 8, 1 + i % 127, 36, -1 })) << i;

    // Draining is enough to make the queue usable again after an overflow.
    rig.router.route (noteOn (10, 38, 100)); // room again
    const auto after = miditest::drainAll (*rig.queue);
    ASSERT_EQ (after.size(), 1u);
    EXPECT_TRUE (miditest::sameEvent (after[0], { 6, 100, 38, -1 }));
}

TEST (MidiInputHandler, LogLinesAndLearnNotes)
{
    RouterRig rig;

    auto kick = noteOn (10, 36, 100);
    // Log lines show the time with three decimals, so 12.3456 is rounded to 12.346.
    kick.setTimeStamp (12.3456);
    auto unmapped = noteOn (1, 36, 90);
    // Velocity 0 makes this a note-off in MIDI terms, so it gets a log line without note and
    // velocity and no learn note.
    auto silent = noteOn (10, 36, 0);
    auto cc = pedal (64);
    cc.setTimeStamp (3.0);

    // Sent in this order, which is also the order expected of the log lines.
    for (const auto* m : { &kick, &unmapped, &silent, &cc })
        rig.handler.handleMessage (*m);

    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    rig.queues.takeAll (lines, notes);

    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0], "12.346 | CH 10 | " + kick.getDescription() + " | Nota 36 | Velocity 100");
    EXPECT_EQ (lines[1], "0.000 | CH 1 | " + unmapped.getDescription() + " | Nota 36 | Velocity 90");
    EXPECT_EQ (lines[2], "0.000 | CH 10 | " + silent.getDescription());
    EXPECT_EQ (lines[3], "3.000 | CH 10 | " + cc.getDescription());
    EXPECT_FALSE (lines[2].contains ("Nota"));

    // Messages without a channel log channel 0.
    EXPECT_TRUE (MidiInputHandler::formatLogLine (juce::MidiMessage::midiClock()).startsWith ("0.000 | CH 0 | "));

    // Only strikes, mapped or not, become learn notes, stamped with the generation.
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].channel, 10);
    EXPECT_EQ (notes[0].note, 36);
    EXPECT_EQ (notes[0].velocity, 100);
    // 7 is the value of the rig's generation counter while the messages were handled.
    EXPECT_EQ (notes[0].generation, 7);
    EXPECT_EQ (notes[1].channel, 1);
    EXPECT_EQ (notes[1].velocity, 90);

    // The unmapped note played nothing.
    EXPECT_EQ (rig.queue->pending(), 1);
}

TEST (MidiInputQueues, BoundedAndClearedByTake)
{
    MidiInputQueues queues;
    const LearnNote note { 10, 36, 100, 1 };
    // Appends ten more than fit. Every call brings a line and a note, so both lists reach their
    // limit together.
    for (size_t i = 0; i < MidiInputQueues::capacity + 10; ++i)
        queues.append ("line " + juce::String ((int) i), &note);

    // The vectors start with old content, which takeAll must replace rather than add to.
    std::vector<juce::String> lines { "stale" };
    std::vector<LearnNote> notes { note };
    queues.takeAll (lines, notes);
    ASSERT_EQ (lines.size(), MidiInputQueues::capacity);
    EXPECT_EQ (notes.size(), MidiInputQueues::capacity);
    EXPECT_EQ (lines.front(), "line 0");
    // The last line kept is number capacity - 1, so the ten surplus lines were refused and the
    // oldest ones stayed.
    EXPECT_EQ (lines.back(), "line " + juce::String ((int) MidiInputQueues::capacity - 1));

    // Nothing was appended since the first take, so both vectors come back empty although they
    // were full before the call.
    queues.takeAll (lines, notes);
    EXPECT_TRUE (lines.empty());
    EXPECT_TRUE (notes.empty());

    queues.append ("x", &note);
    // Clearing discards waiting lines and notes alike, without handing them out.
    queues.clear();
    queues.takeAll (lines, notes);
    EXPECT_TRUE (lines.empty());
    EXPECT_TRUE (notes.empty());
}
