#include "practice/TimingFigures.h"
#include "practice/TimingGrid.h"
#include "practice/TimingTake.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace practice;

namespace
{
constexpr double gridRate = 48000.0;
std::int64_t frameAtMs (double ms) { return (std::int64_t) std::llround (ms * gridRate / 1000.0); }
} // namespace

TEST (TimingGrid, PlacesHitsOnTheNearestPointOfEachSubdivision)
{
    // 120 BPM: a beat every 500 ms; the last beat was the third of a 4/4 bar at frame 0.
    struct Case
    {
        Subdivision sub;
        double hitMs;
        double offsetMs;
        int position;
        int barStep;
    } cases[] = {
        { Subdivision::negras, 12.0, 12.0, 2, 0 },
        { Subdivision::negras, 490.0, -10.0, 3, 0 },   // early on the next beat, foreseen
        { Subdivision::negras, 995.0, -5.0, 0, 1 },    // early on the next bar's first beat
        { Subdivision::corcheas, 240.0, -10.0, 5, 0 }, // the "and" of beat 3
        { Subdivision::semicorcheas, 130.0, 5.0, 9, 0 },
        { Subdivision::tresillos, 170.0, 3.333, 7, 0 },
        { Subdivision::tresillos, -20.0, -20.0, 6, 0 }, // before the beat, by compensation or a late report
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (subdivisionLabel (c.sub)) + " at " + std::to_string (c.hitMs));
        TimingGrid grid (gridRate);
        grid.setSubdivision (c.sub);
        ASSERT_TRUE (grid.addBeat ({ 0, 2, 4, 120.0, true }));
        const auto p = grid.place (frameAtMs (c.hitMs));
        ASSERT_TRUE (p.has_value());
        EXPECT_NEAR (p->offsetMs, c.offsetMs, 0.01);
        EXPECT_EQ (p->position, c.position);
        EXPECT_EQ (p->positionsPerBar, 4 * pointsPerBeat (c.sub));
        EXPECT_EQ (p->barStep, c.barStep);
    }
}

TEST (TimingGrid, CompensationUnknownGridAndBadBeats)
{
    TimingGrid grid (gridRate);
    grid.setSubdivision (Subdivision::negras);
    EXPECT_FALSE (grid.place (1000).has_value()); // no beat yet
    EXPECT_FALSE (grid.addBeat ({ 0, 0, 4, 0.0, true }));
    EXPECT_FALSE (grid.addBeat ({ 0, 0, 4, std::nan (""), true }));
    EXPECT_FALSE (grid.hasBeat());

    ASSERT_TRUE (grid.addBeat ({ 48000, 0, 4, 60.0, true }));
    // The player's set-up adds 25 ms: a hit heard 25 ms late is on time.
    grid.setCompensationMs (25.0);
    EXPECT_NEAR (grid.place (48000 + frameAtMs (25.0))->offsetMs, 0.0, 1e-9);
    EXPECT_NEAR (grid.place (48000 + frameAtMs (15.0))->offsetMs, -10.0, 1e-9);
    // A grid two beats old means the metronome stopped: nothing to place against.
    EXPECT_TRUE (grid.place (48000 + 2 * 48000).has_value());
    EXPECT_FALSE (grid.place (48000 + 3 * 48000).has_value());
    // A beat index beyond the bar is taken modulo the bar.
    ASSERT_TRUE (grid.addBeat ({ 96000, 6, 4, 60.0, true }));
    EXPECT_EQ (grid.lastBeat().beat, 2);
}

TEST (TimingFigures, MeanSpreadSharesDriftAndPositions)
{
    std::vector<TimingHit> hits;
    // Offsets -12, 8, 8, -12 repeated for 2 minutes, 1 hit a second, plus a drift of 6 ms a
    // minute (the pattern alone has no slope).
    const double pattern[] = { -12.0, 8.0, 8.0, -12.0 };
    for (int i = 0; i < 120; ++i)
        hits.push_back ({ (double) i, pattern[i % 4] + 6.0 * i / 60.0, 6, 80 + (i % 2) * 20, i % 4, i / 4, i % 8 < 4 });

    const auto f = computeFigures (hits, 4);
    EXPECT_EQ (f.hits, 120);
    EXPECT_NEAR (f.meanMs, -2.0 + 6.0 * 59.5 / 60.0, 1e-9);
    EXPECT_NEAR (f.driftMsPerMin, 6.0, 1e-9);
    EXPECT_NEAR (f.velocitySpread, 10.0 * std::sqrt (120.0 / 119.0), 1e-9);
    ASSERT_EQ (f.meanByPosition.size(), 4u);
    // Each position leans its own way, with the drift's mean on top.
    EXPECT_NEAR (f.meanByPosition[0] - f.meanByPosition[1], -20.0 - 6.0 * 1.0 / 60.0, 1e-9);
    EXPECT_EQ (f.hitsByPosition[2], 30);

    // Without the drift the shares are exact: |-12| is outside 10 ms, 8 inside.
    for (auto& h : hits)
        h.offsetMs = pattern[h.position];
    const auto still = computeFigures (hits, 4);
    EXPECT_NEAR (still.within10, 50.0, 1e-9);
    EXPECT_NEAR (still.within25, 100.0, 1e-9);
    EXPECT_NEAR (still.spreadMs, std::sqrt (100.0 * 120.0 / 119.0), 1e-9);
    EXPECT_NEAR (still.driftMsPerMin, 0.0, 1e-9);

    // A filter: the heard hits only.
    const auto heard = computeFigures (hits, 4, [] (const TimingHit& h) { return h.heard; });
    EXPECT_EQ (heard.hits, 60);

    // Nothing and one hit.
    EXPECT_EQ (computeFigures ({}, 4).hits, 0);
    const auto one = computeFigures ({ hits[0] }, 4);
    EXPECT_EQ (one.spreadMs, 0.0);
    EXPECT_EQ (one.driftMsPerMin, 0.0);

    const auto histogram = offsetHistogram (hits, 50.0, 5.0);
    ASSERT_EQ (histogram.size(), 20u);
    EXPECT_EQ (histogram[7], 60); // -12 in [-15, -10)
    EXPECT_STREQ (leaningWord (-3.0), "adelantado");
    EXPECT_STREQ (leaningWord (3.0), "atrasado");
}

TEST (TimingTake, EngineEventsGiveHitsHeardAndSilentBarsAndBarEnds)
{
    TimingTake take (gridRate);
    take.getGrid().setSubdivision (Subdivision::negras);
    std::vector<std::int64_t> barsEnded;
    take.onBarEnded = [&] (std::int64_t b) { barsEnded.push_back (b); };

    // A hit before any beat, and one before the take starts, are not kept.
    EngineEvent hit;
    hit.kind = EngineEvent::Kind::hit;
    hit.piece = 6;
    hit.velocity = 100;
    take.handle (hit);
    take.start();

    // Four bars of 4/4 at 120 BPM; bars 2 and 3 silent (click 2 + 2); a snare 12 ms after every beat.
    for (int b = 0; b < 16; ++b)
    {
        EngineEvent beat;
        beat.kind = EngineEvent::Kind::beat;
        beat.frame = 1000 + b * 24000;
        beat.beat = b % 4;
        beat.beatsPerBar = 4;
        beat.bpm = 120.0f;
        beat.audible = (b / 4) % 4 < 2;
        take.handle (beat);
        hit.frame = beat.frame + frameAtMs (12.0);
        take.handle (hit);
    }
    EngineEvent pedal;
    pedal.kind = EngineEvent::Kind::pedal;
    take.handle (pedal);

    ASSERT_EQ (take.getHits().size(), 16u);
    const auto all = take.figures();
    EXPECT_NEAR (all.meanMs, 12.0, 0.03);
    EXPECT_EQ (take.figures ([] (const TimingHit& h) { return ! h.heard; }).hits, 8);
    EXPECT_EQ (barsEnded, (std::vector<std::int64_t> { 0, 1, 2 }));
    EXPECT_EQ (take.getHits().back().bar, 3);
    EXPECT_EQ (take.figuresFromBar (2).hits, 8);
    EXPECT_EQ (take.piecesHit(), std::vector<int> { 6 });
    EXPECT_NEAR (take.durationSeconds(), 15 * 0.5 + 0.012, 0.001);

    take.stop();
    hit.frame += 24000;
    take.handle (hit);
    EXPECT_EQ (take.getHits().size(), 16u);
}

TEST (TimingTake, RecentHitsFollowThePlayingAndANewTakeStartsWithNone)
{
    TimingTake take (gridRate);
    take.getGrid().setSubdivision (Subdivision::negras);
    constexpr int kept = 32;
    take.keepRecentHits (kept);
    int velocity = 0;
    const auto beatWithHit = [&] (int b)
    {
        take.addBeat ({ b * 24000, b % 4, 4, 120.0, true });
        take.addHit (b * 24000 + frameAtMs (5.0), 6, ++velocity % 127 + 1);
    };
    const auto recentVelocities = [&]
    {
        std::vector<int> v;
        for (const auto& h : take.getRecentHits())
            v.push_back (h.velocity);
        return v;
    };

    // Warming up before "Empezar": the strip shows the hits, the take keeps none.
    for (int b = 0; b < 40; ++b)
        beatWithHit (b);
    EXPECT_TRUE (take.getHits().empty());
    ASSERT_EQ ((int) take.getRecentHits().size(), kept);
    EXPECT_EQ (take.getRecentHits().front().velocity, 40 - kept + 2);
    EXPECT_EQ (take.getRecentHits().back().velocity, 41);

    // A take: none of the warm-up's hits, then its own.
    take.start();
    EXPECT_TRUE (take.getRecentHits().empty());
    beatWithHit (40);
    beatWithHit (41);
    EXPECT_EQ (recentVelocities(), (std::vector<int> { 42, 43 }));

    // After it the strip goes on; the next take starts empty again.
    take.stop();
    beatWithHit (42);
    EXPECT_EQ (recentVelocities(), (std::vector<int> { 42, 43, 44 }));
    EXPECT_EQ (take.getHits().size(), 2u);
    take.start();
    EXPECT_TRUE (take.getRecentHits().empty());
}
