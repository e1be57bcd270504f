#include "midi/DeviceMidiInput.h"

#include "midi/MidiInputHandler.h"

#include <algorithm>

namespace
{
/** The bytes a channel message takes with its status, 0 for anything else. */
int channelMessageLength (juce::uint8 status) noexcept
{
    if (status < 0x80 || status >= 0xf0)
        return 0;
    const int kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 2 : 3;
}
} // namespace

DeviceMidiInput::DeviceMidiInput (const NoteTable& noteMap, std::atomic<int>& pedalPosition,
                                  const std::atomic<bool>& hiHatCC4, HitQueue& hitQueue,
                                  const PadParameters* padParameters) noexcept
    : router (noteMap, pedalPosition, hiHatCC4, hitQueue)
{
    router.conditionWith (padParameters);
}

void DeviceMidiInput::takeCycle (const CycleMidiSource& source, int cycleFrames, double sampleRate) noexcept
{
    const double cycleStart = framesTaken;
    framesTaken += std::max (0, cycleFrames);
    const int count = source.getNumCycleMidiEvents();
    if (count <= 0)
        return;

    // The time stamp the MIDI thread's messages carry, for the log.
    const double now = juce::Time::getMillisecondCounter() * 0.001;
    const double msPerFrame = sampleRate > 0.0 ? 1000.0 / sampleRate : 0.0;
    for (int i = 0; i < count; ++i)
    {
        CycleMidiEvent event;
        if (! source.getCycleMidiEvent (i, event)
            || ! takeEvent (event, cycleFrames, now, (cycleStart + event.frame) * msPerFrame))
            malformedEvents.fetch_add (1, std::memory_order_relaxed);
    }
}

bool DeviceMidiInput::takeEvent (const CycleMidiEvent& event, int cycleFrames, double timeStamp,
                                 double timeMs) noexcept
{
    if (event.data == nullptr || event.size == 0 || event.frame < 0 || event.frame >= cycleFrames)
        return false;
    const int length = channelMessageLength (event.data[0]);
    if (length == 0 || (size_t) length != event.size)
        return false;
    for (int i = 1; i < length; ++i)
        if (event.data[i] >= 0x80)
            return false;

    // At most three bytes: the message keeps them inline, nothing is allocated.
    const juce::MidiMessage message (event.data, length, timeStamp);
    const auto outcome = router.route (message, event.frame, timeMs < 0.0 ? timeStamp * 1000.0 : timeMs);
    if (outcome.dropped > 0)
        droppedHits.fetch_add (outcome.dropped, std::memory_order_relaxed);

    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
    {
        droppedMessages.fetch_add (1, std::memory_order_relaxed);
        return true;
    }
    auto& raw = messages[(size_t) (size1 > 0 ? start1 : start2)];
    std::copy (event.data, event.data + length, raw.bytes.begin());
    raw.size = length;
    const auto* generation = learnGeneration.load (std::memory_order_acquire);
    raw.generation = generation != nullptr ? generation->load() : 0;
    raw.timeStamp = timeStamp;
    raw.piece = outcome.piece;
    raw.zone = outcome.zone;
    raw.verdict = outcome.verdict;
    fifo.finishedWrite (1);
    return true;
}

int DeviceMidiInput::takeAll (std::vector<juce::String>& lines, std::vector<LearnNote>& notes)
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (capacity, start1, size1, start2, size2);

    const auto take = [&] (int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            const auto& raw = messages[(size_t) i];
            const juce::MidiMessage message (raw.bytes.data(), raw.size, raw.timeStamp);
            lines.push_back (MidiInputHandler::formatLogLine (message, raw.piece, raw.zone, raw.verdict));
            if (MidiHitRouter::isStrike (message))
                notes.push_back ({ message.getChannel(), message.getNoteNumber(), (int) message.getVelocity(),
                                   raw.generation, raw.verdict != PadConditioner::Verdict::keep });
        }
    };
    take (start1, size1);
    take (start2, size2);
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
