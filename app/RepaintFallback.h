#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Repaints windows on a timer where the display's vertical blank never arrives.

    The framework's Windows windows send their pending repaints on each vertical blank,
    which a thread waits for through DXGI; where that wait fails at once (Wine 8 does
    not implement it) no blank ever comes, and a window shows only its first paint.
    This watches the blanks of one window and, while none arrive, sends every window's
    pending repaints at 60 Hz itself; once blanks come, it stops. Message thread. */
class RepaintFallback : private juce::Timer
{
public:
    /** Whether the timer repaints, from the blanks counted in each quarter second. */
    class Watch
    {
    public:
        /** One quarter second: the blanks seen in it and whether the window showed. */
        bool tick (int blanks, bool showing) noexcept;
        bool fallingBack() const noexcept { return fallback; }

    private:
        int silentTicks = 0;
        bool fallback = false;
    };

    explicit RepaintFallback (juce::Component& watchedWindow);
    ~RepaintFallback() override;

    bool isRepainting() const noexcept { return watch.fallingBack(); }

private:
    class Repainter;

    void timerCallback() override;

    juce::Component& window;
    juce::VBlankAttachment blanks;
    int blankCount = 0;
    Watch watch;
    std::unique_ptr<Repainter> repainter;
};
