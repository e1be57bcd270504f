#include "practice/chart/LiveChart.h"

#include <gtest/gtest.h>

// The live scoring of the page, fed the engine's events by hand: hits in engine frames placed in
// song time through songClock events, passes through a loop, and figures equal to the offline
// scoring of the same strokes.
namespace
{
constexpr double liveRate = 48000.0;

std::shared_ptr<const chart::DrumChart> snareEveryHalfSecond (int count)
{
    auto c = std::make_shared<chart::DrumChart>();
    c->sections = { { 0.0, "Intro" }, { 2.0, "Verso" } };
    for (int i = 0; i < count; ++i)
    {
        chart::ChartNote n;
        n.seconds = 1.0 + 0.5 * i;
        n.piece = i % 2 == 0 ? piece::snare : piece::kick;
        n.accepts = (std::uint16_t) (1u << n.piece);
        n.section = n.seconds < 2.0 ? 0 : 1;
        c->notes.push_back (n);
    }
    c->lastSeconds = c->notes.back().seconds;
    return c;
}

EngineEvent clockEvent (std::int64_t frame, double songSeconds, double speed)
{
    EngineEvent e;
    e.kind = EngineEvent::Kind::songClock;
    e.frame = frame;
    e.songSeconds = songSeconds;
    e.speed = speed;
    return e;
}

EngineEvent hitEvent (std::int64_t frame, PieceId p)
{
    EngineEvent e;
    e.kind = EngineEvent::Kind::hit;
    e.frame = frame;
    e.piece = p;
    e.velocity = 100;
    e.note = 38;
    e.channel = 10;
    return e;
}

// The engine frame at which song second t sounds, for a song started on startFrame at startSong.
std::int64_t frameOf (double t, std::int64_t startFrame, double startSong, double speed)
{
    return startFrame + (std::int64_t) std::llround ((t - startSong) / speed * liveRate);
}
} // namespace

TEST (LiveChart, ScoresHitsInSongTimeAtSpeedAsTheOfflineScorerDoes)
{
    const auto c = snareEveryHalfSecond (8); // 1.0 .. 4.5
    for (double speed : { 1.0, 0.75 })
    {
        SCOPED_TRACE (speed);
        chart::LiveChart live;
        live.setSampleRate (liveRate);
        live.setChart (c);
        live.setOptions ({ 70.0, 25.0, 10.0 });
        live.start (0);

        // Strokes before the song plays are neither notes nor extra.
        live.handle (hitEvent (1000, piece::snare));
        const std::int64_t start = 96000;
        live.handle (clockEvent (start, 0.0, speed));
        ASSERT_NE (live.getScorer(), nullptr);

        // Every note but the 4th played at +10 ms compensation and a known offset; one extra.
        const double offsets[] = { -12.0, 8.0, 20.0, 0.0, -30.0, 45.0, 3.0, -6.0 };
        std::vector<chart::Stroke> offline;
        for (int i = 0; i < 8; ++i)
        {
            if (i == 3)
                continue;
            const auto& n = c->notes[(size_t) i];
            const double t = n.seconds + (offsets[i] + 10.0) / 1000.0;
            const auto f = frameOf (t, start, 0.0, speed);
            live.handle (hitEvent (f, n.piece));
            offline.push_back ({ (double) (f - start) / liveRate * speed, n.piece, 100 });
            if (i == 5)
            {
                const auto extra = frameOf (3.75, start, 0.0, speed);
                live.handle (hitEvent (extra, piece::snare));
                offline.push_back ({ (double) (extra - start) / liveRate * speed, piece::snare, 100 });
            }
        }
        live.advanceToFrame (frameOf (6.0, start, 0.0, speed));
        live.handle (clockEvent (frameOf (6.0, start, 0.0, speed), 6.0, 0.0));
        live.stop();

        const auto f = live.getScorer()->figures();
        EXPECT_EQ (f.notes, 8);
        EXPECT_EQ (f.hit, 7);
        EXPECT_EQ (f.missed, 1);
        EXPECT_EQ (f.extra, 1);
        const double mean = (-12.0 + 8.0 + 20.0 - 30.0 + 45.0 + 3.0 - 6.0) / 7.0;
        EXPECT_NEAR (f.meanMs, mean, 0.05);

        const auto reference = chart::scoreStrokes (*c, offline, live.getOptions());
        const auto r = reference.figures();
        EXPECT_EQ (r.hit, f.hit);
        EXPECT_EQ (r.extra, f.extra);
        EXPECT_DOUBLE_EQ (r.meanMs, f.meanMs);
        EXPECT_DOUBLE_EQ (r.spreadMs, f.spreadMs);
        for (PieceId p : { piece::snare, piece::kick })
            EXPECT_EQ (live.getScorer()->pieceFigures (p).hit, reference.pieceFigures (p).hit);
        EXPECT_EQ (live.passPieces(), (std::vector<PieceId> { piece::snare, piece::kick }));
        EXPECT_EQ (live.passSections(), (std::vector<int> { 0, 1 }));
    }
}

TEST (LiveChart, ALoopJumpStartsANewPassOnTheLoopsNotesAndStopLeavesOutWhatWasNeverReached)
{
    const auto c = snareEveryHalfSecond (8);
    chart::LiveChart live;
    live.setSampleRate (liveRate);
    live.setChart (c);
    live.start (0);

    // Loop 1.8 .. 3.2 from a start at A: the pass holds 2.0, 2.5, 3.0 (and the notes after B,
    // which the jump back cuts off).
    live.handle (clockEvent (0, 1.8, 1.0));
    live.handle (hitEvent (frameOf (2.0, 0, 1.8, 1.0), piece::snare));
    live.handle (hitEvent (frameOf (2.5, 0, 1.8, 1.0), piece::kick));
    const auto jump = frameOf (3.2, 0, 1.8, 1.0);
    live.handle (clockEvent (jump, 1.8, 1.0));
    EXPECT_EQ (live.passCount(), 2);
    EXPECT_DOUBLE_EQ (live.passStartSeconds(), 1.8);
    // The new pass: nothing played yet, 2.0 waits again.
    EXPECT_EQ (live.getScorer()->figures().hit, 0);
    EXPECT_EQ (live.getScorer()->noteResults().front().state, chart::NoteState::waiting);

    // Second time round: 2.0 played 5 ms late, then "Terminar" at 2.7: 3.0 was never reached.
    live.handle (hitEvent (frameOf (2.005, jump, 1.8, 1.0), piece::snare));
    live.advanceToFrame (frameOf (2.7, jump, 1.8, 1.0));
    live.stop();
    const auto f = live.getScorer()->figures();
    EXPECT_EQ (f.notes, 2); // 2.0 and 2.5
    EXPECT_EQ (f.hit, 1);
    EXPECT_EQ (f.missed, 1);
    EXPECT_NEAR (f.meanMs, 5.0, 1.0e-6);
    EXPECT_FALSE (live.isRunning());

    // A pause and a play from the same place continue the pass; a speed change too.
    live.handle (clockEvent (frameOf (2.7, jump, 1.8, 1.0), 2.7, 0.0));
    live.start (0);
    live.handle (clockEvent (100000, 0.5, 1.0));
    live.handle (clockEvent (148000, 1.5, 0.0));
    live.handle (clockEvent (200000, 1.5, 0.5));
    live.handle (clockEvent (248000, 2.0, 1.0));
    EXPECT_EQ (live.passCount(), 1);
    live.handle (hitEvent (248000 + 24000, piece::kick)); // 2.5
    EXPECT_EQ (live.getScorer()->figures().hit, 1);
    EXPECT_EQ (live.getScorer()->figures().missed, 3); // 1.0, 1.5 and 2.0 went by unplayed
}
