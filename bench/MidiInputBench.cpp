#include "midi/MidiInputHandler.h"
#include "midi/MidiLearn.h"

#include <benchmark/benchmark.h>

#include <memory>

// The MIDI thread's cost per message: the lock-free hit path alone, and the whole
// callback with its log line and learn note; and the message thread's map publish.
namespace
{
struct InputRig
{
    InputRig() { midimap::publishMidiMap (defaultMidiMap(), noteMap); }

    NoteTable noteMap;
    std::atomic<int> pedalPosition { 64 };
    std::atomic<bool> hiHatCC4 { true };
    std::unique_ptr<HitQueue> queue = std::make_unique<HitQueue>();
    MidiInputQueues queues;
    std::atomic<int> generation { 1 };
    MidiHitRouter router { noteMap, pedalPosition, hiHatCC4, *queue };
    MidiInputHandler handler { router, queues, generation };
};

void MidiRouteHiHatHit (benchmark::State& state)
{
    InputRig rig;
    const auto message = juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (rig.router.route (message));
        rig.queue->drain ([] (const HitEvent&) {});
    }
}
BENCHMARK (MidiRouteHiHatHit);

// The same hit through the pad conditioning with every filter on (curve, range, mask,
// crosstalk from two pieces, hi-hat guard): what conditioning adds to the hit path.
void MidiRouteHiHatHitConditioned (benchmark::State& state)
{
    InputRig rig;
    PadParameters parameters;
    PadConditioning c;
    auto& hat = c.pads[piece::hihat];
    hat.curve = 0.3f;
    hat.low = 5;
    hat.high = 120;
    hat.maskMs = 20.0f;
    hat.crosstalkMs = 10.0f;
    hat.crosstalkFrom = (1u << piece::kick) | (1u << piece::snare);
    c.hiHatGuardMs = 30.0f;
    parameters.publish (c);
    rig.router.conditionWith (&parameters);
    const auto message = juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100);
    double ms = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (rig.router.route (message, 0, ms += 50.0)); // outside the mask: kept
        rig.queue->drain ([] (const HitEvent&) {});
    }
}
BENCHMARK (MidiRouteHiHatHitConditioned);

void MidiHandleMessageWithLogLine (benchmark::State& state)
{
    InputRig rig;
    const auto message = juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100);
    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    int sinceSwap = 0;
    for (auto _ : state)
    {
        rig.handler.handleMessage (message);
        rig.queue->drain ([] (const HitEvent&) {});
        if (++sinceSwap == 64) // about what a 30 ms timer tick sees from a busy drummer
        {
            rig.queues.takeAll (lines, notes);
            sinceSwap = 0;
        }
    }
}
BENCHMARK (MidiHandleMessageWithLogLine);

void MidiPublishMap (benchmark::State& state)
{
    InputRig rig;
    const auto map = defaultMidiMap();
    for (auto _ : state)
        midimap::publishMidiMap (map, rig.noteMap);
}
BENCHMARK (MidiPublishMap);
} // namespace
