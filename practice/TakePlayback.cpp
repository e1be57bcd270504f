#include "practice/TakePlayback.h"

TakePlayback::TakePlayback (MidiHitRouter routerIntoTakeQueue)
    : juce::Thread ("Take playback"), router (routerIntoTakeQueue)
{
}

TakePlayback::~TakePlayback()
{
    stop();
}

void TakePlayback::start (MidiPerformance performance, double sampleRate)
{
    stop();
    take = std::move (performance);
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    lengthSeconds = take.lastSeconds;
    startMs = juce::Time::getMillisecondCounterHiRes();
    playing = true;
    startThread (juce::Thread::Priority::highest);
}

void TakePlayback::stop()
{
    signalThreadShouldExit();
    notify();
    stopThread (2000);
    playing = false;
}

double TakePlayback::position() const noexcept
{
    return playing.load() ? (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0 : 0.0;
}

void TakePlayback::run()
{
    for (const auto& m : take.messages)
    {
        const double due = startMs + (double) m.frame / rate * 1000.0;
        for (;;)
        {
            if (threadShouldExit())
            {
                playing = false;
                return;
            }
            const double wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait <= 0.0)
                break;
            // Woken early for the last fraction of a millisecond: wait() sleeps whole ones.
            if (wait > 1.5)
                juce::Thread::wait ((int) std::min (wait - 1.0, 50.0));
            else
                juce::Thread::yield();
        }
        router.route (m.message);
    }
    // The take ends with its file, after its last event.
    while (! threadShouldExit() && position() < lengthSeconds)
        juce::Thread::wait (20);
    playing = false;
}
