#include "session/RefreshClock.h"

#include "engine/UiWake.h"

#include <algorithm>
#include <cmath>

RefreshClock::RefreshClock (UiWake* wakeToUse, std::function<bool()> newsPendingToUse)
    : wake (wakeToUse), newsPending (std::move (newsPendingToUse))
{
#if JUCE_LINUX || JUCE_BSD
    if (wake != nullptr && wake->getFd() >= 0)
    {
        juce::LinuxEventLoop::registerFdCallback (wake->getFd(),
                                                  [this] (int)
                                                  {
                                                      wake->consume();
                                                      if (running)
                                                          tickNow();
                                                  });
        fdRegistered = true;
    }
#endif
}

RefreshClock::~RefreshClock()
{
    stop();
#if JUCE_LINUX || JUCE_BSD
    if (fdRegistered)
        juce::LinuxEventLoop::unregisterFdCallback (wake->getFd());
#endif
}

int RefreshClock::addClient (Client client)
{
    const int id = nextId++;
    clients.push_back (std::make_unique<Entry> (Entry { id, std::move (client), true }));
    return id;
}

void RefreshClock::removeClient (int id)
{
    for (auto& entry : clients)
        if (entry->id == id)
            entry->active = false;
    if (! ticking)
        clients.erase (std::remove_if (clients.begin(), clients.end(), [] (const auto& e) { return ! e->active; }),
                       clients.end());
}

void RefreshClock::start()
{
    running = true;
    moving = true;
    startTimer (movingMs);
}

void RefreshClock::stop()
{
    running = false;
    stopTimer();
    if (wake != nullptr)
        wake->disarm();
}

void RefreshClock::setDisplayRate (double hz)
{
    if (! std::isfinite (hz) || hz <= 0.0)
        return;
    movingMs = juce::jlimit (8, 33, (int) std::lround (1000.0 / hz));
    if (running && moving)
        startTimer (movingMs);
}

int RefreshClock::stillIntervalMs() const noexcept
{
    return fdRegistered ? stillWithWakeMs : stillWithoutWakeMs;
}

void RefreshClock::tickNow()
{
    if (ticking)
        return;
    timerCallback();
}

void RefreshClock::nudge()
{
    if (! running || moving)
        return;
    if (wake != nullptr)
        wake->disarm();
    moving = true;
    startTimer (movingMs);
}

void RefreshClock::timerCallback()
{
    ticking = true;
    bool anythingMoved = false;
    const size_t count = clients.size(); // clients added meanwhile wait for the next tick
    for (size_t i = 0; i < count; ++i)
        if (auto& entry = *clients[i]; entry.active)
            anythingMoved = entry.client() || anythingMoved;
    ticking = false;
    clients.erase (std::remove_if (clients.begin(), clients.end(), [] (const auto& e) { return ! e->active; }),
                   clients.end());
    if (running)
        reschedule (anythingMoved);
}

void RefreshClock::reschedule (bool anythingMoved)
{
    if (anythingMoved)
    {
        if (wake != nullptr)
            wake->disarm();
        if (! moving || getTimerInterval() != movingMs)
            startTimer (movingMs);
        moving = true;
        return;
    }

    // Armed before the slow interval starts: news from now on wakes a tick at once.
    if (wake != nullptr)
        wake->arm();
    if (newsPending && newsPending())
    {
        // It came while the tick looked: show it on the next frame.
        if (wake != nullptr)
            wake->disarm();
        startTimer (movingMs);
        moving = true;
        return;
    }
    if (moving || getTimerInterval() != stillIntervalMs())
        startTimer (stillIntervalMs());
    moving = false;
}
