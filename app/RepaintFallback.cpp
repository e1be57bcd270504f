#include "app/RepaintFallback.h"

#include <utility>

bool RepaintFallback::Watch::tick (int blanks, bool showing) noexcept
{
    if (blanks > 0)
    {
        silentTicks = 0;
        fallback = false;
    }
    // Half a second without a blank while the window shows: a display refreshes 60
    // times a second or more.
    else if (! showing)
    {
        silentTicks = 0;
    }
    else if (++silentTicks >= 2)
    {
        fallback = true;
    }
    return fallback;
}

/** Sends the pending repaints of every window, as the blank would. */
class RepaintFallback::Repainter : private juce::Timer
{
public:
    Repainter() { startTimerHz (60); }
    ~Repainter() override { stopTimer(); }

private:
    void timerCallback() override
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }
};

RepaintFallback::RepaintFallback (juce::Component& watchedWindow)
    : window (watchedWindow), blanks (&watchedWindow, [this] { ++blankCount; })
{
    startTimer (250);
}

RepaintFallback::~RepaintFallback()
{
    stopTimer();
}

void RepaintFallback::timerCallback()
{
    const auto showing = window.isShowing();
    const bool repaint = watch.tick (std::exchange (blankCount, 0), showing);
    if (repaint && repainter == nullptr)
        repainter = std::make_unique<Repainter>();
    else if (! repaint)
        repainter.reset();
}
