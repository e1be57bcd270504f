#pragma once

#include "engine/EngineEvents.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** The message thread's side of the engine's event queue: one drain per tick hands every
    event, in order, to each listener (the practice page, the takes recorder, the kit view's
    glow), so the single-consumer queue serves them all. Message thread only. */
class EngineEventHub
{
public:
    using Listener = std::function<void (const EngineEvent&)>;

    /** Adds a listener; the returned id removes it. A listener added while events are being
        handed out gets the next drain's events. */
    int addListener (Listener listener)
    {
        const int id = nextId++;
        listeners.push_back (std::make_unique<Entry> (Entry { id, std::move (listener), true }));
        return id;
    }

    /** Removes the listener; safe from inside a listener (it gets no further event). */
    void removeListener (int id)
    {
        // Only marked here: the listener may be the one running now.
        for (auto& entry : listeners)
            if (entry->id == id)
                entry->active = false;
        if (! dispatching)
            compact();
    }

    /** Takes every event the audio thread has pushed and hands each to every listener;
        returns how many there were. Events are taken also when nobody listens, so the
        queue never fills with stale ones. */
    int drain (EngineEventQueue& queue)
    {
        dispatching = true;
        const size_t count = listeners.size(); // listeners added meanwhile wait for the next drain
        const int taken = queue.drain (
            [this, count] (const EngineEvent& e)
            {
                for (size_t i = 0; i < count; ++i)
                    if (auto& entry = *listeners[i]; entry.active)
                        entry.listener (e);
            });
        dispatching = false;
        compact();
        return taken;
    }

    int listenerCount() const noexcept
    {
        int n = 0;
        for (auto& entry : listeners)
            n += entry->active ? 1 : 0;
        return n;
    }

private:
    void compact()
    {
        listeners.erase (std::remove_if (listeners.begin(), listeners.end(),
                                         [] (const auto& entry) { return ! entry->active; }),
                         listeners.end());
    }

    struct Entry
    {
        int id;
        Listener listener;
        bool active;
    };

    // Each entry stays where it is while the list grows, so a listener may add another.
    std::vector<std::unique_ptr<Entry>> listeners;
    int nextId = 1;
    bool dispatching = false;
};
