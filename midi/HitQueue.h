#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** One hit, hi-hat pedal movement or cymbal choke, from the MIDI thread to the audio thread. */
struct HitEvent
{
    int piece = -1;     // PieceId 0..9, -2 for a pedal movement, -3 for a soundless message (pedal = its status byte)
    int velocity = 0;   // hit: 1..127; pedal movement: controller value 0..127; choke: pressure
    int note = -1;      // hit and choke: MIDI note 0..127; pedal movement: -1
    int pedal = -1;     // hi-hat hit with CC4 on: pedal position 0..127, else -1
    bool choke = false; // a cymbal grabbed at its edge: stop the ringing voices of piece
    int channel = 0;    // MIDI channel 1..16 it came on, 0 when not from MIDI (test hits)
    int offset = 0;     // frame inside the audio block where it takes effect (0 = the block's first)
};

/** Lock-free single-producer (MIDI thread) single-consumer (audio thread)
    queue. Storage is fixed; holds at most capacity - 1 = 2047 events. */
class HitQueue
{
public:
    static constexpr int capacity = 2048;

    /** Producer side. Returns false (and drops the event) when full. */
    bool push (const HitEvent& e) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
            return false;
        slots[(size_t) (size1 > 0 ? start1 : start2)] = e;
        fifo.finishedWrite (1);
        return true;
    }

    /** Consumer side: calls fn (const HitEvent&) for every ready event, in order. */
    template <typename Fn>
    int drain (Fn&& fn) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (capacity, start1, size1, start2, size2);
        if (size1 + size2 == 0)
            return 0; // an empty queue: no need for the fully ordered store of finishedRead
        for (int i = 0; i < size1; ++i)
            fn (slots[(size_t) (start1 + i)]);
        for (int i = 0; i < size2; ++i)
            fn (slots[(size_t) (start2 + i)]);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    int pending() const noexcept { return fifo.getNumReady(); }

private:
    std::array<HitEvent, capacity> slots {};
    juce::AbstractFifo fifo { capacity };
};
