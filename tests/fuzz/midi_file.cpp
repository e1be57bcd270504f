// Arbitrary bytes as the Standard MIDI File given to tiskalon-render: reading it into a
// performance and routing every message as the renderer does must keep the promises:
// frames in order and never negative, the length finite, and only routable events queued.

#include "FuzzSupport.h"

#include "midi/HitQueue.h"
#include "midi/MidiFileReader.h"
#include "midi/MidiHitRouter.h"
#include "midi/MidiMap.h"

#include <atomic>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using fuzzsupport::check;
    juce::MemoryInputStream in (data, size, false);
    const auto performance = readMidiPerformance (in, 48000.0);
    if (! performance)
        return 0;

    check (std::isfinite (performance->lastSeconds) && performance->lastSeconds >= 0.0, "finite length");

    static NoteTable noteMap;
    static const bool published = [] { midimap::publishMidiMap (defaultMidiMap(), noteMap); return true; }();
    juce::ignoreUnused (published);
    std::atomic<int> pedal { -1 };
    std::atomic<bool> cc4 { true };
    HitQueue queue;
    MidiHitRouter router (noteMap, pedal, cc4, queue);

    juce::int64 previous = 0;
    int queued = 0;
    for (const auto& m : performance->messages)
    {
        check (m.frame >= previous, "frames in order, never negative");
        previous = m.frame;
        const auto outcome = router.route (m.message);
        queued += (outcome.hitQueued ? 1 : 0) + (outcome.pedalQueued ? 1 : 0);
        if (queued > 1000) // drain as the audio thread would
        {
            queue.drain ([] (const HitEvent& e) { check (e.piece >= -2 && e.piece < 10, "queued event names a piece"); });
            queued = 0;
        }
    }
    return 0;
}
