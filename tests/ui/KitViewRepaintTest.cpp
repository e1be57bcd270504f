#include "ui/KitViewRepaint.h"

#include <gtest/gtest.h>

// Tick by tick in the reference view: repaints only while something on the picture changes.
TEST (KitViewRepaint, ReferenceViewRepaintsOnlyWhileSomethingChanges)
{
    std::array<double, piece::count> hits {};
    bool wasAnimating = false;
    int lastPedal = -1;
    auto tick = [&] (double now, int pedal, bool notes)
    { return kitviewrepaint::isDue (true, hits, now, pedal, notes, wasAnimating, lastPedal); };

    EXPECT_FALSE (tick (1000.0, -1, false)); // idle page
    EXPECT_TRUE (tick (1030.0, -1, true));   // notes arrived (learn, a hit on an unmapped key)
    EXPECT_FALSE (tick (1060.0, -1, false));

    hits[piece::crash1] = 1070.0;
    EXPECT_TRUE (tick (1090.0, -1, false)); // glowing
    EXPECT_TRUE (tick (1389.0, -1, false)); // 319 ms: still fading
    EXPECT_TRUE (tick (1390.0, -1, false)); // 320 ms: the tick the glow ends clears it
    EXPECT_FALSE (tick (1420.0, -1, false));

    EXPECT_TRUE (tick (1450.0, 64, false)); // pedal moved
    EXPECT_FALSE (tick (1480.0, 64, false));
    EXPECT_TRUE (tick (1510.0, -1, false)); // "Pedal CC4" switched off
    EXPECT_FALSE (tick (1540.0, -1, false));
}

TEST (KitViewRepaint, ClassicViewRepaintsEveryTick)
{
    std::array<double, piece::count> hits {};
    bool wasAnimating = false;
    int lastPedal = -1;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (kitviewrepaint::isDue (false, hits, 1000.0 + 30 * i, -1, false, wasAnimating, lastPedal));
}
