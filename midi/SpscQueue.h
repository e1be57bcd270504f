#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

/** A lock-free queue for one producer thread and one consumer thread, with fixed storage
    for capacity - 1 elements of T: pushing never allocates, locks or waits, and a full
    queue refuses the element instead. The engine's hit queues (MIDI thread to audio thread)
    and its event queue (audio thread to message thread) are both this. */
template <typename T, int Capacity>
class SpscQueue
{
public:
    static constexpr int capacity = Capacity;

    /** Producer side. Returns false (and drops the element) when full. */
    bool push (const T& e) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
            return false;
        slots[(size_t) (size1 > 0 ? start1 : start2)] = e;
        fifo.finishedWrite (1);
        return true;
    }

    /** Consumer side: calls fn (const T&) for every ready element, in order; returns how many. */
    template <typename Fn>
    int drain (Fn&& fn) noexcept (noexcept (fn (std::declval<const T&>())))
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
    std::array<T, Capacity> slots {};
    juce::AbstractFifo fifo { Capacity };
};
