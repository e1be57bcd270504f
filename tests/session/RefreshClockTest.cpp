#include "engine/UiWake.h"
#include "session/RefreshClock.h"
#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
#include <poll.h>
#endif

namespace
{
/** Whether the wake's descriptor is readable now (Linux); true elsewhere, where it has none. */
bool wakeReadable (const UiWake& wake)
{
#if JUCE_LINUX || JUCE_BSD
    pollfd p { wake.getFd(), POLLIN, 0 };
    return ::poll (&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
#else
    juce::ignoreUnused (wake);
    return true;
#endif
}
} // namespace

TEST (UiWake, OnlyAnArmedWakeSignalsAndOnlyOnce)
{
    UiWake wake;
#if JUCE_LINUX || JUCE_BSD
    ASSERT_GE (wake.getFd(), 0);
#endif
    wake.notify(); // not armed: the interface is refreshing anyway
    EXPECT_FALSE (wake.isArmed());
#if JUCE_LINUX || JUCE_BSD
    EXPECT_FALSE (wakeReadable (wake));
#endif

    wake.arm();
    std::thread audio (
        [&]
        {
            wake.notify();
            wake.notify();
        });
    audio.join();
    EXPECT_FALSE (wake.isArmed());
    EXPECT_TRUE (wakeReadable (wake));
    wake.consume();
#if JUCE_LINUX || JUCE_BSD
    EXPECT_FALSE (wakeReadable (wake)); // the two notifies wrote once, one read clears it
#endif
}

TEST (RefreshClock, MovesWhileAClientSaysSoThenSlowsAndArmsTheWake)
{
    UiWake wake;
    bool news = false;
    RefreshClock clock (&wake, [&] { return news; });
    int ticksA = 0, ticksB = 0;
    bool aMoves = true;
    clock.addClient (
        [&]
        {
            ++ticksA;
            return aMoves;
        });
    const int b = clock.addClient (
        [&]
        {
            ++ticksB;
            return false;
        });
    clock.start();
    EXPECT_EQ (clock.getIntervalMs(), clock.movingIntervalMs());

    clock.tickNow();
    EXPECT_EQ (ticksA, 1);
    EXPECT_EQ (ticksB, 1);
    EXPECT_TRUE (clock.isMoving());
    EXPECT_FALSE (wake.isArmed());

    aMoves = false;
    clock.tickNow();
    EXPECT_FALSE (clock.isMoving());
    EXPECT_EQ (clock.getIntervalMs(), clock.stillIntervalMs());
    EXPECT_GT (clock.stillIntervalMs(), clock.movingIntervalMs());
    EXPECT_TRUE (wake.isArmed());

    // News that came while the tick looked keeps the moving rate, with no wake left armed.
    news = true;
    clock.tickNow();
    EXPECT_TRUE (clock.isMoving());
    EXPECT_EQ (clock.getIntervalMs(), clock.movingIntervalMs());
    EXPECT_FALSE (wake.isArmed());
    news = false;

    // A client removed from inside a tick is not called again; later ones still are.
    clock.removeClient (b);
    clock.addClient (
        [&]
        {
            clock.removeClient (1);
            return false;
        });
    clock.tickNow();
    clock.tickNow();
    EXPECT_EQ (ticksB, 3);
    EXPECT_EQ (ticksA, 4); // ticked once more before the last client removed it

    // Input hurries a still clock to the moving rate; the next quiet tick slows it again.
    ASSERT_FALSE (clock.isMoving());
    clock.nudge();
    EXPECT_TRUE (clock.isMoving());
    EXPECT_EQ (clock.getIntervalMs(), clock.movingIntervalMs());
    EXPECT_FALSE (wake.isArmed());
    clock.tickNow();
    EXPECT_FALSE (clock.isMoving());

    clock.setDisplayRate (120.0);
    EXPECT_EQ (clock.movingIntervalMs(), 8);
    clock.setDisplayRate (0.0); // unknown: kept
    EXPECT_EQ (clock.movingIntervalMs(), 8);
    clock.stop();
    EXPECT_FALSE (wake.isArmed());
}

#if JUCE_LINUX || JUCE_BSD
TEST (RefreshClock, AStillClockTicksAtOnceWhenTheAudioThreadHasNews)
{
    UiWake wake;
    RefreshClock clock (&wake, [] { return false; });
    std::atomic<int> ticks { 0 };
    bool moving = false;
    clock.addClient (
        [&]
        {
            ++ticks;
            return moving;
        });
    clock.start();
    clock.tickNow(); // nothing moves: the still rate, the wake armed
    ASSERT_TRUE (wake.isArmed());
    ASSERT_EQ (clock.stillIntervalMs(), RefreshClock::stillWithWakeMs);
    const int before = ticks.load();

    moving = true;
    std::thread audio ([&] { wake.notify(); });
    audio.join();
    // The readable descriptor is served on the next look at the event loop, without
    // waiting for the still interval's timer.
    for (int i = 0; i < 20 && ticks.load() == before; ++i)
        juce::dispatchNextMessageOnSystemQueue (true);
    EXPECT_GT (ticks.load(), before);
    EXPECT_TRUE (clock.isMoving());
    clock.stop();
}
#endif
