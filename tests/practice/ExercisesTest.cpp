#include "practice/Calibration.h"
#include "practice/Exercises.h"

#include <gtest/gtest.h>

using namespace practice;

TEST (ClickPattern, BarsWithAndWithoutTheClick)
{
    struct Case
    {
        int on, off;
        const char* bars; // from bar 0: 'x' click, '.' silent
    } cases[] = {
        { 2, 2, "xx..xx..xx" },
        { 1, 3, "x...x...x." },
        { 3, 1, "xxx.xxx.xx" },
        { 4, 0, "xxxxxxxxxx" },
        { 0, 1, "x.x.x.x.x." }, // at least one bar with the click
    };
    for (const auto& c : cases)
    {
        ClickPattern p { c.on, c.off };
        std::string got;
        for (int bar = 0; bar < 10; ++bar)
            got += p.isAudible (bar) ? 'x' : '.';
        EXPECT_EQ (got, c.bars) << c.on << "+" << c.off;
    }
}

TEST (TempoRamp, RaisesEveryKBarsUpToTheTargetAndOnlyWhenPreciseIfAsked)
{
    TempoRamp ramp ({ 100, 10, 2, 125, false, 15.0 });
    std::vector<int> tempos;
    for (int bar = 0; bar < 8; ++bar)
        tempos.push_back (ramp.barEnded (40.0, 8));
    EXPECT_EQ (tempos, (std::vector<int> { 100, 110, 110, 120, 120, 125, 125, 125 }));
    EXPECT_TRUE (ramp.reachedTarget());

    // "solo si preciso": the spread of the last 2 bars decides; bars without hits never raise.
    TempoRamp strict ({ 100, 5, 2, 140, true, 15.0 });
    struct Step
    {
        double spread;
        int hits;
        int bpm;
    } steps[] = { { 20, 8, 100 }, { 20, 8, 100 }, { 9, 8, 100 }, { 12, 8, 105 }, { 0, 0, 105 }, { 0, 0, 105 },
                  { 15, 8, 105 }, { 15, 8, 110 }, { 16, 8, 110 }, { 16, 8, 110 } };
    for (const auto& s : steps)
        EXPECT_EQ (strict.barEnded (s.spread, s.hits), s.bpm);

    // Out of range settings are brought in range.
    TempoRamp wild ({ 10, 0, 0, 500, false, 0 });
    EXPECT_EQ (wild.currentBpm(), 30);
    EXPECT_EQ (wild.barEnded (0, 0), 31);
    EXPECT_EQ (wild.getSettings().targetBpm, 300);
}

TEST (Calibration, MedianOfSixteenClicksIgnoresStrayHits)
{
    Calibration c;
    c.hit (5.0); // not running
    c.start();
    c.hit (99.0); // before the first click
    std::vector<double> offsets = { 21, 22, 23, 19, 20, 24, 18, 22, 21, 20, 250, -300, 22, 19, 21, 20 };
    bool ended = false;
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        EXPECT_FALSE (c.beat());
        c.hit (offsets[i]);
        EXPECT_FALSE (c.result().has_value());
    }
    EXPECT_EQ (c.clicksPlayed(), 16);
    ended = c.beat(); // the beat after the last click
    EXPECT_TRUE (ended);
    EXPECT_FALSE (c.isRunning());
    ASSERT_TRUE (c.result().has_value());
    EXPECT_DOUBLE_EQ (*c.result(), 21.0);

    // Too few hits: no result.
    c.start();
    for (int i = 0; i < 17; ++i)
    {
        c.beat();
        if (i < 7)
            c.hit (10.0);
    }
    EXPECT_FALSE (c.result().has_value());

    EXPECT_DOUBLE_EQ (median ({ 4, 1, 3, 2 }), 2.5);
    EXPECT_DOUBLE_EQ (median ({}), 0.0);
}
