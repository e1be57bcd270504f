#include "engine/AudioEngine.h"
#include "engine/SongClock.h"
#include "support/EngineTestAccess.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

#include <vector>

// The engine's songClock events against the song itself: a ramp song whose value tells its
// position plays from a count-in at 0.75 through loop jumps, a speed change to 1.0 and a stop.
// Mapping any frame (a hit's among them) through the last clock event must give the song
// second that the audio carries on that frame.
namespace
{
constexpr double clockRate = 48000.0;
constexpr int clockBlock = 256; // does not divide the loop, so jumps fall inside the block grid
constexpr float clockVolume = 0.25f;
constexpr int clockBlocks = 1400; // about 7.5 s
constexpr int speedChangeBlock = 900;
constexpr int stopBlock = 1300;

struct ClockRun
{
    std::vector<float> music;
    std::vector<EngineEvent> clocks, hits;
};

ClockRun runClock (const juce::File& song, bool withHits)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (clockRate, clockBlock);
    inside.player.setSpeed (0.75);
    EXPECT_TRUE (inside.player.loadSong (song));
    inside.player.musicVolume.store (clockVolume);
    inside.player.loopA.store (1.0);
    inside.player.loopB.store (2.5);
    inside.player.loopOn.store (true);
    inside.metronome.metroVolume.store (0.0f);
    inside.metronome.bpm.store (120);
    EXPECT_EQ (inside.player.playSong (1, true, 1.0, 2.5), BackingTrackPlayer::PlayResult::countingIn);

    ClockRun out;
    std::vector<float> left ((size_t) clockBlock), right ((size_t) clockBlock);
    float* channels[] = { left.data(), right.data() };
    for (int b = 0; b < clockBlocks; ++b)
    {
        if (b == speedChangeBlock)
            inside.player.setSpeed (1.0);
        if (b == stopBlock)
            inside.player.stopSong();
        if (withHits && b % 7 == 3)
        {
            HitEvent hit { piece::snare, 90, 38, -1 };
            hit.offset = (b * 37) % clockBlock;
            inside.hitQueue.push (hit);
        }
        engine.renderBlock (channels, 2, clockBlock);
        out.music.insert (out.music.end(), left.begin(), left.end());
        inside.eventQueue.drain (
            [&out] (const EngineEvent& e)
            {
                if (e.kind == EngineEvent::Kind::songClock)
                    out.clocks.push_back (e);
                else if (e.kind == EngineEvent::Kind::hit)
                    out.hits.push_back (e);
            });
    }
    return out;
}

// The clock as a page holds it when frame f is reported: fed every event up to f.
SongClock clockAt (const std::vector<EngineEvent>& clocks, std::int64_t f)
{
    SongClock clock (clockRate);
    for (const auto& e : clocks)
        if (e.frame <= f)
            clock.take (e);
    return clock;
}

bool nearAJump (const std::vector<EngineEvent>& clocks, std::int64_t f)
{
    for (const auto& e : clocks)
        if (f > e.frame - 2 * clockBlock && f < e.frame + 2 * clockBlock)
            return true;
    return false;
}
} // namespace

TEST (SongClock, MapsEngineFramesToTheSongThroughLoopJumpsSpeedAndStop)
{
    testsongs::TempFolder temp;
    const auto song = temp.file ("ramp.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 20.0, 1, testsongs::ramp));

    const auto reference = runClock (song, false);
    const auto run = runClock (song, true);
    const auto& clocks = reference.clocks;

    // Start after the count-in (at A), a jump per pass, the speed change, the stop.
    ASSERT_GE (clocks.size(), 5u);
    EXPECT_EQ (clocks.front().frame, (std::int64_t) std::ceil (clockRate / clockBlock) * clockBlock);
    EXPECT_NEAR (clocks.front().songSeconds, 1.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (clocks.front().speed, 0.75);
    EXPECT_DOUBLE_EQ (clocks.back().speed, 0.0);
    EXPECT_EQ (clocks.back().frame, (std::int64_t) stopBlock * clockBlock);
    int jumps = 0, speedChanges = 0;
    for (size_t k = 1; k + 1 < clocks.size(); ++k)
    {
        jumps += std::abs (clocks[k].songSeconds - 1.0) < 1.0e-9 ? 1 : 0;
        speedChanges += clocks[k].speed == 1.0 && clocks[k - 1].speed == 0.75 ? 1 : 0;
    }
    EXPECT_GE (jumps, 3);
    EXPECT_EQ (speedChanges, 1);

    // The hits do not move the song: both runs tell the same clock.
    ASSERT_EQ (run.clocks.size(), clocks.size());
    for (size_t k = 0; k < clocks.size(); ++k)
    {
        EXPECT_EQ (run.clocks[k].frame, clocks[k].frame);
        EXPECT_DOUBLE_EQ (run.clocks[k].songSeconds, clocks[k].songSeconds);
    }

    // Every frame the song plays, away from the seams, against the ramp (0.5 ms: the resampler).
    const auto songFrame = [&] (std::int64_t f) { return reference.music[(size_t) f] / (0.02 * clockVolume); };
    int checked = 0;
    for (std::int64_t f = clocks.front().frame; f < clocks.back().frame; f += 101)
    {
        if (nearAJump (clocks, f))
            continue;
        ASSERT_NEAR (clockAt (clocks, f).songTimeOf (f), songFrame (f), 0.5e-3) << "frame " << f;
        ++checked;
    }
    EXPECT_GT (checked, 2000);

    // The hits: each maps to the song second sounding on its own frame.
    int hitsInSong = 0;
    for (const auto& hit : run.hits)
    {
        const auto clock = clockAt (clocks, hit.frame);
        if (! clock.isPlaying() || nearAJump (clocks, hit.frame))
            continue;
        EXPECT_NEAR (clock.songTimeOf (hit.frame), songFrame (hit.frame), 0.5e-3) << "hit at " << hit.frame;
        ++hitsInSong;
    }
    EXPECT_GT (hitsInSong, 100);
}

TEST (SongClock, ADeviceRestartTellsTheSongsPlaceOnTheNewClock)
{
    testsongs::TempFolder temp;
    const auto song = temp.file ("ramp.wav");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 10.0, 1, testsongs::ramp));

    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (clockRate, clockBlock);
    ASSERT_TRUE (inside.player.loadSong (song));
    inside.metronome.metroVolume.store (0.0f);
    inside.player.playSong();
    std::vector<float> left ((size_t) clockBlock), right ((size_t) clockBlock);
    float* channels[] = { left.data(), right.data() };
    std::vector<EngineEvent> clocks;
    const auto render = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            engine.renderBlock (channels, 2, clockBlock);
            inside.eventQueue.drain ([&] (const EngineEvent& e) {
                if (e.kind == EngineEvent::Kind::songClock)
                    clocks.push_back (e);
            });
        }
    };
    render (100);
    ASSERT_EQ (clocks.size(), 1u);
    const double before = inside.player.songPosition();

    // The frame count starts again from 0; the song goes on from where it was.
    engine.prepareToRender (clockRate, clockBlock);
    render (1);
    ASSERT_EQ (clocks.size(), 2u);
    EXPECT_EQ (clocks[1].frame, 0);
    EXPECT_NEAR (clocks[1].songSeconds, before, 1.0e-6);
    EXPECT_DOUBLE_EQ (clocks[1].speed, 1.0);
}
