/*
 * Feeds taps with made-up millisecond times to a TapTempo and checks the tempo that comes back, so
 * no clock is involved. The first test runs short series through tapAt, with a fresh object per
 * series because a tap builds on the ones before it. The second keeps one object across thirteen
 * taps to show the average moving over the newest six intervals.
 */
#include "session/TapTempo.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Taps at the given times (ms); the tempo each tap set, -1 where it set none. */
std::vector<double> tapAt (TapTempo& tapTempo, const std::vector<double>& times)
{
    std::vector<double> tempos;
    for (auto t : times)
        tempos.push_back (tapTempo.tap (t).value_or (-1.0));
    return tempos;
}
} // namespace

TEST (TapTempo, SeriesOfTaps)
{
    struct Case
    {
        const char* what;
        std::vector<double> times;
        std::vector<double> tempos;
    };

    // The mean interval gives the tempo: 200 and 2000 ms average 1100 ms, so 60000 / 1100 = 60 /
    // 1.1 BPM. A rejected tap still begins the next series: after the bounce at 1550, the tap at
    // 2050 is 500 ms later, hence 120.
    const Case cases[] = {
        { "steady taps set the tempo from the second tap", { 1000, 1500, 2000, 2500 }, { -1, 120, 120, 120 } },
        { "the interval limits themselves count", { 1000, 1200, 3200 }, { -1, 300, 60 / 1.1 } },
        { "a pause of more than 2 s starts over", { 1000, 1500, 4000, 4600 }, { -1, 120, -1, 100 } },
        { "taps 100 ms apart never set a tempo", { 1000, 1100, 1200, 1300, 1400 }, { -1, -1, -1, -1, -1 } },
        { "a bounce clears the series too", { 1000, 1500, 1550, 2050 }, { -1, 120, -1, 120 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TapTempo tapTempo;
        const auto tempos = tapAt (tapTempo, c.times);
        ASSERT_EQ (tempos.size(), c.tempos.size());
        for (size_t i = 0; i < tempos.size(); ++i)
            EXPECT_NEAR (tempos[i], c.tempos[i], 1e-9) << "tap " << i;
    }
}

TEST (TapTempo, OnlyTheLastSixIntervalsCount)
{
    TapTempo tapTempo;
    double t = 1000;
    tapTempo.tap (t);

    // Six intervals at 1000 ms (60 BPM), then the pace changes to 500 ms (120 BPM).
    for (int i = 0; i < 6; ++i)
        tapTempo.tap (t += 1000);
    EXPECT_EQ (tapTempo.intervalCount(), 6u);

    std::vector<double> tempos;
    for (int i = 0; i < 6; ++i)
        tempos.push_back (*tapTempo.tap (t += 500));

    // Fast intervals push out slow ones, so the count stays at six; after the first fast tap the
    // tempo is 360000 / 5500, about 65.5 BPM.
    EXPECT_EQ (tapTempo.intervalCount(), 6u);
    // After k fast taps: k intervals of 500 and 6 - k of 1000.
    for (int k = 1; k <= 6; ++k)
        EXPECT_NEAR (tempos[(size_t) k - 1], 6 * 60000.0 / (k * 500.0 + (6 - k) * 1000.0), 1e-9) << k;
    EXPECT_NEAR (tempos.back(), 120.0, 1e-9);
}
