#include "ui/KitViewRepaint.h"

namespace kitviewrepaint
{
bool isDue (bool referenceShown, const std::array<double, piece::count>& lastHitTime, double nowMs, int pedal,
            bool notesTaken, bool& wasAnimating, int& lastPedalShown) noexcept
{
    if (! referenceShown)
        return true;

    bool animating = false;
    for (const double t : lastHitTime)
        animating = animating || (t > 0.0 && nowMs - t < longestGlowMs);

    const bool due = animating || animating != wasAnimating || notesTaken || pedal != lastPedalShown;
    wasAnimating = animating;
    lastPedalShown = pedal;
    return due;
}
} // namespace kitviewrepaint
