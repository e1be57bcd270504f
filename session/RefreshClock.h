#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

class UiWake;

/** The one place that decides how often the interface refreshes. Every tick hands the
    time to each client in order (the session drains the engine's events first, then the
    pages refresh); a client returns true while what it shows still moves (a sound rings,
    a highlight fades, the song plays). While anything moves the clock ticks at the moving
    rate (the display's); when a whole tick saw nothing move it drops to the still rate and
    arms the engine's wake, so that the first hit after a silence starts a tick at once
    instead of waiting for the next slow one.

    Message thread only. */
class RefreshClock : private juce::Timer
{
public:
    using Client = std::function<bool()>;

    /** wake may be nullptr (no engine news to wait for): then the still rate is all.
        newsPending tells whether the engine left anything since the last tick; it closes
        the gap between a tick's look and the arming of the wake. */
    RefreshClock (UiWake* wake, std::function<bool()> newsPending);
    ~RefreshClock() override;

    /** Adds a client, ticked after those added before it; the id removes it. */
    int addClient (Client client);
    /** Safe from inside a tick (the client is not called again). */
    void removeClient (int id);

    /** Starts ticking (a session without a device never does). */
    void start();
    void stop();

    /** The display's refresh rate, when known: the moving rate follows it (30 to 120 Hz). */
    void setDisplayRate (double hz);

    /** Something changed that must show at once: ticks now. */
    void tickNow();
    /** The user did something (a click, a drag): the next tick comes at the moving rate, after
        the handlers of that input have run, so what they changed shows within a frame. */
    void nudge();

    bool isMoving() const noexcept { return moving; }
    int getIntervalMs() const noexcept { return juce::Timer::getTimerInterval(); }
    int movingIntervalMs() const noexcept { return movingMs; }
    int stillIntervalMs() const noexcept;

    /** The still interval while the engine can wake the clock, and without a wake (the
        clock must then notice a hit on its own, as fast as the old fixed timer did). */
    static constexpr int stillWithWakeMs = 250;
    static constexpr int stillWithoutWakeMs = 33;

private:
    void timerCallback() override;
    void reschedule (bool anythingMoved);

    struct Entry
    {
        int id;
        Client client;
        bool active;
    };

    UiWake* wake;
    std::function<bool()> newsPending;
    bool fdRegistered = false;
    std::vector<std::unique_ptr<Entry>> clients;
    int nextId = 1;
    bool ticking = false;
    bool running = false;
    bool moving = true;
    int movingMs = 16;

    JUCE_DECLARE_NON_COPYABLE (RefreshClock)
};
