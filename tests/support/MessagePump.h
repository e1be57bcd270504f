#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own one-message dispatch (defined in its Linux and Windows
// messaging code). The build turns modal loops off, which also removes
// MessageManager::runDispatchLoopUntil, so tests pump through this directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
/** Delivers posted messages on the calling (message) thread for about this long. */
inline void pumpMessages (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;

    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

/** Pumps messages until done() holds; false if it still does not after the time-out
    (a safety net against a hang, not a timing check). */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMilliseconds;

    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages (5);
    }

    return true;
}
} // namespace testsupport
