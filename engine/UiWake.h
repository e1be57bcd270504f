#pragma once

#include <atomic>

/** Wakes the message thread's refresh clock when the audio thread has news for the
    interface (a hit, a beat, MIDI), so that a still interface needs no timer to notice the
    first hit. The clock arms it before it slows down; the next notify then writes once to
    an eventfd that the message thread's event loop watches, and disarms it. While armed is
    false (the interface refreshes at its moving rate anyway) notify costs one atomic load.

    Threads: notify on the audio thread (no allocation, no lock, never waits: the eventfd
    is non-blocking); arm, consume and the descriptor on the message thread. Where there is
    no eventfd (Windows) the descriptor is -1 and the clock keeps a short still interval. */
class UiWake
{
public:
    UiWake();
    ~UiWake();

    /** The descriptor that turns readable after a notify, or -1 when there is none. */
    int getFd() const noexcept { return fd; }

    /** Message thread: the next notify wakes the clock. */
    void arm() noexcept { armed.store (true, std::memory_order_seq_cst); }
    /** Message thread: no wake is wanted (the clock runs at its moving rate). */
    void disarm() noexcept { armed.store (false, std::memory_order_relaxed); }
    bool isArmed() const noexcept { return armed.load (std::memory_order_relaxed); }

    /** Audio thread: there is news; wakes the clock once if it is armed. */
    void notify() noexcept
    {
        if (armed.load (std::memory_order_relaxed) && armed.exchange (false, std::memory_order_seq_cst))
            signal();
    }

    /** Message thread: reads the descriptor back to not readable. */
    void consume() noexcept;

private:
    void signal() noexcept;

    std::atomic<bool> armed { false };
    int fd = -1;

    UiWake (const UiWake&) = delete;
    UiWake& operator= (const UiWake&) = delete;
};
