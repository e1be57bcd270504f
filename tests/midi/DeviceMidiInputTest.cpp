// MIDI that arrives inside the audio device's cycle: the hit path with each event's frame,
// the log and learn notes for the message thread, and what is refused.

#include "midi/DeviceMidiInput.h"
#include "midi/MidiMap.h"
#include "support/AllocationCounter.h"
#include "ui/MidiRow.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
/** A cycle's events as the JACK device hands them over. */
struct FakeCycle final : CycleMidiSource
{
    std::vector<std::vector<juce::uint8>> bytes;
    std::vector<int> frames;

    void add (std::vector<juce::uint8> data, int frame)
    {
        bytes.push_back (std::move (data));
        frames.push_back (frame);
    }

    int getNumCycleMidiEvents() const noexcept override { return (int) bytes.size(); }

    bool getCycleMidiEvent (int index, CycleMidiEvent& event) const noexcept override
    {
        if (index < 0 || index >= (int) bytes.size())
            return false;
        event.data = bytes[(size_t) index].empty() ? nullptr : bytes[(size_t) index].data();
        event.size = bytes[(size_t) index].size();
        event.frame = frames[(size_t) index];
        return true;
    }
};

struct Fixture
{
    NoteTable noteMap;
    std::atomic<int> pedalPosition { -1 };
    std::atomic<bool> hiHatCC4 { true };
    HitQueue queue;
    DeviceMidiInput input { noteMap, pedalPosition, hiHatCC4, queue };
    std::atomic<int> generation { 7 };

    Fixture()
    {
        midimap::publishMidiMap (defaultMidiMap(), noteMap);
        input.learnGeneration = &generation;
    }

    std::vector<HitEvent> takeHits()
    {
        std::vector<HitEvent> hits;
        queue.drain ([&] (const HitEvent& e) { hits.push_back (e); });
        return hits;
    }
};
} // namespace

TEST (DeviceMidiInput, EventsTakeTheRouterPathWithTheirFrame)
{
    Fixture f;
    FakeCycle cycle;
    cycle.add ({ 0x99, 38, 100 }, 0);   // snare, channel 10
    cycle.add ({ 0xb9, 4, 90 }, 17);    // hi-hat pedal
    cycle.add ({ 0x99, 42, 80 }, 17);   // hi-hat, with the pedal just sent
    cycle.add ({ 0xa9, 49, 120 }, 200); // crash 1 grabbed
    cycle.add ({ 0x89, 38, 0 }, 201);   // note-off: logged, no hit
    cycle.add ({ 0x99, 36, 127 }, 255);
    f.input.takeCycle (cycle, 256);

    const auto hits = f.takeHits();
    ASSERT_EQ (hits.size(), 5u);
    struct Expected
    {
        int piece, offset, velocity;
        bool choke;
    };
    const Expected expected[] = { { piece::snare, 0, 100, false },
                                  { piece::pedalMovement, 17, 90, false },
                                  { piece::hihat, 17, 80, false },
                                  { piece::crash1, 200, 120, true },
                                  { piece::kick, 255, 127, false } };
    for (size_t i = 0; i < hits.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (hits[i].piece, expected[i].piece);
        EXPECT_EQ (hits[i].offset, expected[i].offset);
        EXPECT_EQ (hits[i].velocity, expected[i].velocity);
        EXPECT_EQ (hits[i].choke, expected[i].choke);
        EXPECT_EQ (hits[i].channel, 10);
    }
    EXPECT_EQ (hits[2].pedal, 90);

    // Every message reaches the log; the strikes are learn notes with the generation of
    // the moment they came.
    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    f.generation = 8;
    EXPECT_EQ (f.input.takeAll (lines, notes), 6);
    ASSERT_EQ (lines.size(), 6u);
    EXPECT_TRUE (lines[0].contains ("| CH 10 |")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith ("| Nota 38 | Velocity 100")) << lines[0];
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].note, 38);
    EXPECT_EQ (notes[0].channel, 10);
    EXPECT_EQ (notes[0].velocity, 100);
    EXPECT_EQ (notes[0].generation, 7);
    EXPECT_EQ (notes[2].note, 36);
    EXPECT_EQ (f.input.takeAll (lines, notes), 0);
    EXPECT_EQ (f.input.malformedEvents.load(), 0);
}

TEST (DeviceMidiInput, MalformedEventsAreSkipped)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
        int frame;
    };
    const Case cases[] = {
        { "empty", {}, 0 },
        { "data bytes without status", { 38, 100 }, 0 },
        { "running status", { 38, 100, 40 }, 0 },
        { "system exclusive", { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, 0 },
        { "short system exclusive", { 0xf0, 0xf7 }, 0 },
        { "clock", { 0xf8 }, 0 },
        { "note-on with four bytes", { 0x99, 38, 100, 0 }, 0 },
        { "note-on cut short", { 0x99, 38 }, 0 },
        { "program change with three bytes", { 0xc9, 5, 0 }, 0 },
        { "status byte in the data", { 0x99, 0x90, 100 }, 0 },
        { "frame past the cycle", { 0x99, 38, 100 }, 256 },
        { "negative frame", { 0x99, 38, 100 }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        FakeCycle cycle;
        cycle.add (c.bytes, c.frame);
        cycle.add ({ 0x99, 38, 90 }, 3); // a good event after it still counts
        f.input.takeCycle (cycle, 256);

        const auto hits = f.takeHits();
        ASSERT_EQ (hits.size(), 1u);
        EXPECT_EQ (hits[0].offset, 3);
        EXPECT_EQ (f.input.malformedEvents.load(), 1);
        std::vector<juce::String> lines;
        std::vector<LearnNote> notes;
        EXPECT_EQ (f.input.takeAll (lines, notes), 1);
    }
}

TEST (DeviceMidiInput, AFloodFollowsTheQueueRuleWithoutAllocatingOrLocking)
{
    Fixture f;
    FakeCycle cycle;
    for (int i = 0; i < 10000; ++i)
        cycle.add ({ 0x99, 38, (juce::uint8) (1 + i % 127) }, i % 256);

    long allocations = 0, locks = 0;
    {
        testsupport::ScopedRealtimeCheck check;
        f.input.takeCycle (cycle, 256);
        check.disarm();
        allocations = check.allocations();
        locks = check.locks();
    }

    // What fits is kept in order; the rest is dropped and counted.
    EXPECT_EQ ((int) f.takeHits().size(), HitQueue::capacity - 1);
    EXPECT_EQ (f.input.droppedHits.load(), 10000 - (HitQueue::capacity - 1));
    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    EXPECT_EQ (f.input.takeAll (lines, notes), DeviceMidiInput::capacity - 1);
    EXPECT_EQ (f.input.droppedMessages.load(), 10000 - (DeviceMidiInput::capacity - 1));
    EXPECT_EQ (notes.front().velocity, 1);

    // And the next cycle has room again.
    FakeCycle next;
    next.add ({ 0x99, 36, 100 }, 5);
    f.input.takeCycle (next, 256);
    EXPECT_EQ (f.takeHits().size(), 1u);

    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

TEST (DeviceMidiInput, TheMidiRowNamesWhereEventsCameFrom)
{
    EXPECT_EQ (MidiRow::sourceName ("Modulo", false), "Modulo");
    EXPECT_EQ (MidiRow::sourceName ({}, false), "");
    EXPECT_EQ (MidiRow::sourceName ({}, true), "JACK MIDI");
    EXPECT_EQ (MidiRow::sourceName ("Modulo", true), "Modulo + JACK MIDI");
    EXPECT_EQ (MidiRow::eventsText (MidiRow::sourceName ({}, true), 3), "Conectado: JACK MIDI | Eventos: 3");
}

/** The audio thread hands messages over while the message thread takes them (run under
    ThreadSanitizer too): every message arrives once, in order, or is counted as dropped. */
TEST (DeviceMidiInputThread, TheAudioAndMessageThreadsMeetOnlyInTheQueue)
{
    Fixture f;
    constexpr int cycles = 2000;
    std::atomic<bool> done { false };

    std::thread audio (
        [&]
        {
            FakeCycle cycle;
            for (int i = 0; i < 8; ++i)
                cycle.add ({ 0x99, 38, 100 }, i * 30);
            for (int c = 0; c < cycles; ++c)
            {
                for (size_t i = 0; i < cycle.bytes.size(); ++i)
                    cycle.bytes[i][2] = (juce::uint8) (1 + (c * 8 + (int) i) % 127);
                f.input.takeCycle (cycle, 256);
                f.queue.drain ([] (const HitEvent&) {}); // the engine's block
            }
            done = true;
        });

    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    int taken = 0;
    while (! done.load())
        taken += f.input.takeAll (lines, notes);
    audio.join();
    taken += f.input.takeAll (lines, notes);

    EXPECT_EQ (taken + f.input.droppedMessages.load(), cycles * 8);
    EXPECT_EQ ((int) notes.size(), taken);
    for (size_t i = 1; i < notes.size(); ++i)
        if (notes[i].velocity != notes[i - 1].velocity % 127 + 1 && f.input.droppedMessages.load() == 0)
        {
            ADD_FAILURE() << "out of order at " << i;
            break;
        }
}
