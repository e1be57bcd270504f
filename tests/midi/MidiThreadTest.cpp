#include "MidiTestSupport.h"
#include "midi/MidiInputHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

// The three threads of the live input: the MIDI thread feeds messages through
// the handler, the audio thread drains the hit queue, the message thread swaps
// the log and learn queues out.
namespace
{
/** Every key plays a piece, so each message's event is known in advance. */
MidiMap everyKeyMap()
{
    MidiMap map;
    for (int key = 0; key < mapKeyCount; ++key)
        map[key] = key % piece::count;
    return map;
}

std::vector<juce::MidiMessage> makeMessages (int count)
{
    std::vector<juce::MidiMessage> messages;
    messages.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        if (i % 7 == 3)
            messages.push_back (juce::MidiMessage::controllerEvent (10, 4, i % 128));
        else if (i % 13 == 5)
            messages.push_back (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 0));
        else
            messages.push_back (juce::MidiMessage::noteOn (1 + (i / 128) % 16, i % 128, (juce::uint8) (1 + i % 127)));
    }
    return messages;
}

struct ThreadRig
{
    ThreadRig() { midimap::publishMidiMap (everyKeyMap(), noteMap); }

    NoteTable noteMap;
    std::atomic<int> pedalPosition { -1 };
    std::atomic<bool> hiHatCC4 { true };
    std::unique_ptr<HitQueue> queue = std::make_unique<HitQueue>();
    MidiInputQueues queues;
    std::atomic<int> generation { 1 };
    MidiInputHandler handler { MidiHitRouter (noteMap, pedalPosition, hiHatCC4, *queue), queues, generation };
};

/** What the messages queue when nothing is lost: the same handler, drained after each one. */
std::vector<HitEvent> expectedEvents (const std::vector<juce::MidiMessage>& messages)
{
    ThreadRig reference;
    std::vector<HitEvent> events;
    for (const auto& m : messages)
    {
        reference.handler.handleMessage (m);
        reference.queue->drain ([&] (const HitEvent& e) { events.push_back (e); });
    }
    return events;
}

bool isOrderedSubsequence (const std::vector<HitEvent>& part, const std::vector<HitEvent>& whole)
{
    size_t j = 0;
    for (const auto& e : part)
    {
        while (j < whole.size() && ! miditest::sameEvent (whole[j], e))
            ++j;
        if (j == whole.size())
            return false;
        ++j;
    }
    return true;
}
} // namespace

TEST (MidiThread, NoHitLostBelowCapacity)
{
    const auto messages = makeMessages (40000);
    const auto expected = expectedEvents (messages);
    ThreadRig rig;

    std::atomic<bool> producing { true };
    std::atomic<size_t> linesTaken { 0 };
    std::vector<HitEvent> received;
    received.reserve (expected.size());

    std::thread audio (
        [&]
        {
            for (;;)
            {
                const bool last = ! producing.load();
                rig.queue->drain ([&] (const HitEvent& e) { received.push_back (e); });
                if (last)
                    break;
                std::this_thread::yield();
            }
        });

    std::thread midi (
        [&]
        {
            for (size_t i = 0; i < messages.size(); ++i)
            {
                // Stay below both bounds: the hit queue and the log queue never fill.
                while (rig.queue->pending() >= HitQueue::capacity - 2 ||
                       i - linesTaken.load() >= MidiInputQueues::capacity - 1)
                    std::this_thread::yield();
                rig.handler.handleMessage (messages[i]);
            }
            producing = false;
        });

    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    std::vector<juce::String> allLines;
    size_t strikes = 0;
    while (linesTaken.load() < messages.size())
    {
        rig.queues.takeAll (lines, notes);
        allLines.insert (allLines.end(), lines.begin(), lines.end());
        strikes += notes.size();
        for (const auto& n : notes)
            ASSERT_EQ (n.generation, 1);
        linesTaken += lines.size();
        std::this_thread::yield();
    }

    midi.join();
    audio.join();

    ASSERT_EQ (received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE (miditest::sameEvent (received[i], expected[i])) << "event " << i;

    ASSERT_EQ (allLines.size(), messages.size());
    for (size_t i = 0; i < messages.size(); i += 997)
        EXPECT_EQ (allLines[i], MidiInputHandler::formatLogLine (messages[i])) << i;

    size_t expectedStrikes = 0;
    for (const auto& m : messages)
        expectedStrikes += m.isNoteOn (false) ? 1 : 0;
    EXPECT_EQ (strikes, expectedStrikes);
}

TEST (MidiThread, BoundedGrowthAboveCapacity)
{
    const auto messages = makeMessages (30000);
    const auto expected = expectedEvents (messages);
    ThreadRig rig;

    // Nobody takes anything: every queue stops at its bound.
    std::thread midi (
        [&]
        {
            for (const auto& m : messages)
                rig.handler.handleMessage (m);
        });
    midi.join();

    EXPECT_EQ (rig.queue->pending(), HitQueue::capacity - 1);
    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    rig.queues.takeAll (lines, notes);
    EXPECT_EQ (lines.size(), MidiInputQueues::capacity);
    EXPECT_EQ (notes.size(), MidiInputQueues::capacity);
    const auto kept = miditest::drainAll (*rig.queue);
    ASSERT_EQ (kept.size(), (size_t) HitQueue::capacity - 1);
    EXPECT_TRUE (std::equal (kept.begin(), kept.end(), expected.begin(), miditest::sameEvent)); // the oldest stay

    // Now all three threads at full speed, with a slow audio thread: losses, but
    // never more than the bounds, and what arrives is in order and intact.
    rig.pedalPosition = -1; // as after closing the device, so the reference applies again
    std::atomic<bool> producing { true };
    std::vector<HitEvent> received;
    size_t largestDrain = 0;
    std::thread audio (
        [&]
        {
            for (;;)
            {
                const bool last = ! producing.load();
                const auto n = (size_t) rig.queue->drain ([&] (const HitEvent& e) { received.push_back (e); });
                largestDrain = std::max (largestDrain, n);
                if (last)
                    break;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    std::thread midi2 (
        [&]
        {
            for (const auto& m : messages)
                rig.handler.handleMessage (m);
            producing = false;
        });

    size_t largestTake = 0;
    size_t linesReceived = 0;
    while (producing.load())
    {
        rig.queues.takeAll (lines, notes);
        largestTake = std::max ({ largestTake, lines.size(), notes.size() });
        linesReceived += lines.size();
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    midi2.join();
    audio.join();
    rig.queues.takeAll (lines, notes);
    linesReceived += lines.size();

    EXPECT_LE (largestDrain, (size_t) HitQueue::capacity - 1);
    EXPECT_LE (largestTake, MidiInputQueues::capacity);
    EXPECT_LE (linesReceived, messages.size());
    EXPECT_LE (received.size(), expected.size());
    EXPECT_TRUE (isOrderedSubsequence (received, expected));
}
