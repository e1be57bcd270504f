#include "engine/BackingTrackPlayer.h"
#include "engine/Metronome.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
struct Click
{
    juce::int64 frame;
    double frequency;

    // Comparing doubles exactly is fine here, since the expected frequencies are whole numbers
    // that a double holds exactly.
    bool operator== (const Click& other) const { return frame == other.frame && frequency == other.frequency; }
};

// Lets a failed comparison of click lists print frames and pitches in readable form.
std::ostream& operator<< (std::ostream& os, const Click& c)
{
    return os << "{" << c.frame << ", " << c.frequency << " Hz}";
}

/** Runs the metronome frame by frame and notes where clicks start. */
struct ClickRecorder
{
    explicit ClickRecorder (Metronome& m) : metronome (m) {}

    /** Renders frames with the given song flag; the settings are read every 480 frames, like blocks. */
    void run (juce::int64 frames, bool songPlaying = false)
    {
        for (juce::int64 i = 0; i < frames; ++i, ++frame)
        {
            // Counted on the running frame, not from the start of this call: a setting stored
            // between two runs takes effect at the next multiple of 480.
            if (frame % 480 == 0)
                metronome.beginBlock();

            // The sample has to be taken before the click is examined. At 48 kHz a click has 1680
            // samples, so 1679 left marks its first frame and gives one entry per click.
            output.push_back (metronome.metronomeSample (songPlaying));

            // A click started in this frame has used one of its samples.
            if (metronome.getClickSamplesLeft() == metronome.getClickLength() - 1)
                clicks.push_back ({ frame, metronome.getClickFrequency() });
        }
    }

    // Held by reference, so a test can change settings or cancel a count-in between runs; the
    // metronome must outlive the recorder.
    Metronome& metronome;
    juce::int64 frame = 0;
    std::vector<Click> clicks;
    std::vector<float> output;
};
} // namespace

TEST (Metronome, ClicksEveryBeatWithTheAccentOnBeatOne)
{
    struct Case
    {
        bool accent;
        int beats;
        std::vector<double> frequencies; // of the first seven clicks
    };

    const Case cases[] = {
        { true, 4, { 1800, 1000, 1000, 1000, 1800, 1000, 1000 } },
        { false, 4, { 1000, 1000, 1000, 1000, 1000, 1000, 1000 } },
        { true, 3, { 1800, 1000, 1000, 1800, 1000, 1000, 1800 } },
        { true, 2, { 1800, 1000, 1800, 1000, 1800, 1000, 1800 } },
    };

    for (const auto& c : cases)
    {
        Metronome metronome;
        metronome.prepare (48000.0);
        metronome.accent.store (c.accent);
        metronome.beatsPerBar.store (c.beats);
        metronome.metroOn.store (true);

        ClickRecorder recorder (metronome);
        // Seven beats of 24000 frames at the default tempo. The eighth click would fall on frame
        // 168000, one past the end.
        recorder.run (7 * 24000);

        std::vector<Click> expected;
        for (size_t k = 0; k < c.frequencies.size(); ++k)
            expected.push_back ({ (juce::int64) k * 24000, c.frequencies[k] });

        EXPECT_EQ (recorder.clicks, expected) << "accent " << c.accent << ", beats " << c.beats;
    }
}

TEST (Metronome, TheBeatPeriodIsNotRoundedToWholeFrames)
{
    Metronome metronome;
    metronome.prepare (44100.0);
    metronome.bpm.store (97);
    metronome.metroOn.store (true);

    // Beat 1 starts on frame 27279 and beat 2 on 54557, so the gaps between beats differ by a
    // frame while the long-term tempo stays exact.
    const double period = 44100.0 * 60.0 / 97.0; // 27278.35... frames
    ClickRecorder recorder (metronome);
    recorder.run ((juce::int64) (501 * period));

    // Stops the test here if clicks are missing, because the loop below indexes up to 500.
    ASSERT_GE (recorder.clicks.size(), 501u);
    // Beat k starts on the first frame at or after k periods; a rounded period would be 176 frames early by now.
    for (size_t k : { 1u, 2u, 100u, 500u })
        EXPECT_EQ (recorder.clicks[k].frame, (juce::int64) std::ceil ((double) k * period)) << k;
}

TEST (Metronome, ClickIsAFallingSineOf35Milliseconds)
{
    Metronome metronome;
    metronome.prepare (48000.0);
    metronome.metroOn.store (true);
    metronome.metroVolume.store (0.5f);

    ClickRecorder recorder (metronome);
    recorder.run (2000);

    const int length = (int) std::floor (0.035 * 48000.0);
    ASSERT_EQ (metronome.getClickLength(), length);

    for (int j = 0; j < 2000; ++j)
    {
        // The sine is scaled by a straight fall from 1 to 0, by the volume 0.5 and by a fixed
        // 0.35. Half way, at j = 840, the envelope is 0.5 and the largest possible level 0.0875.
        // Only one click fits in, as the next beat is at 24000.
        const double expected = j < length ? std::sin (2.0 * juce::MathConstants<double>::pi * 1800.0 * j / 48000.0) *
                                                 (length - j) / (0.035 * 48000.0) * 0.5 * 0.35
                                           : 0.0;
        ASSERT_NEAR (recorder.output[(size_t) j], expected, 1.0e-5) << j;
    }
}

TEST (Metronome, CountInClicksOncePerSecondThenAsksForTheStart)
{
    Metronome metronome;
    metronome.prepare (48000.0);
    metronome.metroOn.store (true); // waits for the count-in and the song start
    metronome.requestCountIn (3);
    EXPECT_TRUE (metronome.isCountingIn());

    ClickRecorder recorder (metronome);
    std::vector<int> remaining;

    // The limit of 300 blocks is exactly 144000 frames, the three seconds of the count-in, so the
    // start must be pending by the end of the last block.
    for (int block = 0; block < 300; ++block)
    {
        recorder.run (480);
        remaining.push_back (metronome.getCountInRemaining());

        if (metronome.isStartPending())
            break;
    }

    // The second boundary is crossed on the frame after which whole seconds remain.
    const std::vector<Click> expected { { 0, 1500 }, { 47999, 1500 }, { 95999, 1500 } };
    EXPECT_EQ (recorder.clicks, expected);
    EXPECT_EQ (recorder.frame, 144000); // the last frame of the count-in is frame 143999
    EXPECT_TRUE (metronome.takeCountInDone());
    EXPECT_EQ (remaining.front(), 3);
    EXPECT_EQ (remaining[100], 2);
    // Block 199 ends with frame 95999, the very frame that crosses the second boundary, so the
    // count already shows 1.
    EXPECT_EQ (remaining[199], 1);
    EXPECT_EQ (remaining.back(), 0);
    EXPECT_TRUE (metronome.isCountingIn()); // until the start is taken

    // The metronome waits while the start is pending, then begins on the downbeat.
    recorder.run (1000);
    EXPECT_EQ (recorder.clicks.size(), 3u);
    EXPECT_TRUE (metronome.takeStartPending()); // as the player does
    // The start was taken at frame 145000, so the first beat falls there and not where the
    // count-in ended. The odd extra frame includes the beat at 169000.
    recorder.run (24001);
    const std::vector<Click> after { { 145000, 1800 }, { 169000, 1000 } };
    EXPECT_EQ (std::vector<Click> (recorder.clicks.begin() + 3, recorder.clicks.end()), after);
}

TEST (Metronome, CancellingACountInStopsItsClicks)
{
    Metronome metronome;
    metronome.prepare (48000.0);
    metronome.requestCountIn (3);

    ClickRecorder recorder (metronome);
    // One and a half seconds: the clicks at 0 and 47999 have sounded, the one at 95999 has not.
    recorder.run (72000);
    ASSERT_EQ (recorder.clicks.size(), 2u);

    metronome.cancelCountIn();
    EXPECT_FALSE (metronome.isCountingIn());
    // Runs well past the point where the count-in would have ended, so a late click or a start
    // still pending would show up.
    recorder.run (144000);

    EXPECT_EQ (recorder.clicks.size(), 2u);
    EXPECT_EQ (metronome.getCountInRemaining(), 0);
    EXPECT_FALSE (metronome.isStartPending());
    EXPECT_FALSE (metronome.takeCountInDone());
}

TEST (Metronome, FollowingTheSongCutsTheClickWhenTheSongPauses)
{
    Metronome metronome;
    metronome.prepare (48000.0);
    metronome.metroFollow.store (true);
    metronome.metroOn.store (true); // ignored while following

    ClickRecorder recorder (metronome);
    recorder.run (1000, false);
    EXPECT_TRUE (recorder.clicks.empty());

    // The song flag comes with each frame, so the first click falls on frame 1000, between two
    // calls of beginBlock. The run ends at frame 25100, 100 samples into the second click.
    recorder.run (24100, true); // clicks at 1000 and 25000
    recorder.run (200, false);  // the song pauses in the middle of the click of 25000
    EXPECT_FALSE (metronome.isRunning());
    EXPECT_EQ (metronome.getClickSamplesLeft(), 0);

    for (size_t j = 25100; j < 25300; ++j)
        ASSERT_EQ (recorder.output[j], 0.0f) << j;

    // The click at 25300 has the accent pitch although the cut one was beat two: a pause discards
    // the position in the bar.
    recorder.run (10, true); // starting again begins a new bar
    const std::vector<Click> expected { { 1000, 1800 }, { 25000, 1000 }, { 25300, 1800 } };
    EXPECT_EQ (recorder.clicks, expected);
}

TEST (Metronome, StartingASongDoesNotResetARunningMetronome)
{
    Metronome metronome;
    metronome.prepare (48000.0);
    metronome.metroOn.store (true);

    ClickRecorder recorder (metronome);
    recorder.run (30000, false);
    // The song flag changes at frame 30000, between two beats. With metroFollow left off, the next
    // beat stays at 48000 and keeps its place in the bar.
    recorder.run (20000, true);

    const std::vector<Click> expected { { 0, 1800 }, { 24000, 1000 }, { 48000, 1000 } };
    EXPECT_EQ (recorder.clicks, expected);
}

TEST (Metronome, TempoChangesTakeEffectFromTheNextBeat)
{
    Metronome metronome;
    metronome.prepare (48000.0);
    metronome.metroOn.store (true);

    ClickRecorder recorder (metronome);
    recorder.run (4800);
    metronome.bpm.store (60); // read at the next block, used when the next beat is scheduled
    // Ends on frame 72000. The beat at 24000 was already scheduled with the old period; from there
    // the new one of 48000 frames applies.
    recorder.run (24000 + 48000 - 4800 + 1);

    const std::vector<Click> expected { { 0, 1800 }, { 24000, 1000 }, { 72000, 1000 } };
    EXPECT_EQ (recorder.clicks, expected);
}

//==============================================================================
// With the backing-track player: the song starts when the count-in ends.

TEST (Metronome, CountInStartsTheSongAtThreeSeconds)
{
    testsongs::TempFolder temp;
    auto file = temp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (file, 44100.0, 5.0, 2, testsongs::sine));

    Metronome metronome;
    BackingTrackPlayer player (metronome);
    metronome.prepare (48000.0);
    player.prepareToPlay (480, 48000.0);
    player.setWaitForReadAhead (true);
    ASSERT_TRUE (player.loadSong (file));

    // A second call during the count-in cancels it and a third begins a new one. No frame is
    // rendered in between, so the clicks still start at frame 0.
    EXPECT_EQ (player.playSong (3), BackingTrackPlayer::PlayResult::countingIn);
    EXPECT_EQ (player.playSong (3), BackingTrackPlayer::PlayResult::countInCancelled);
    EXPECT_EQ (player.playSong (3), BackingTrackPlayer::PlayResult::countingIn);

    ClickRecorder recorder (metronome);
    juce::int64 firstPlayingBlock = -1;

    for (int block = 0; block < 400; ++block)
    {
        // The player renders before the metronome in each block. The metronome finishes the
        // count-in in the block ending at frame 143999, and the player takes the pending start at
        // the next block, frame 144000.
        const bool playing = player.renderBlock (480);

        if (playing && firstPlayingBlock < 0)
        {
            firstPlayingBlock = recorder.frame;
            // The position has already advanced by the block just rendered, 480 / 48000 = 0.01 s.
            EXPECT_NEAR (player.songPosition(), 480 / 48000.0, 0.001);
        }

        recorder.run (480, playing);
    }

    EXPECT_EQ (firstPlayingBlock, 144000);
    EXPECT_TRUE (metronome.takeCountInDone());
    EXPECT_FALSE (metronome.isCountingIn());

    const std::vector<Click> expected { { 0, 1500 }, { 47999, 1500 }, { 95999, 1500 } };
    // metroOn was not set, so no beats follow the count-in even though the song is playing.
    EXPECT_EQ (recorder.clicks, expected);
}

TEST (Metronome, StopDuringTheCountInKeepsTheSongStopped)
{
    testsongs::TempFolder temp;
    auto file = temp.file ("song.wav");
    ASSERT_TRUE (testsongs::writeSong (file, 44100.0, 5.0, 2, testsongs::sine));

    Metronome metronome;
    BackingTrackPlayer player (metronome);
    metronome.prepare (48000.0);
    player.prepareToPlay (480, 48000.0);
    ASSERT_TRUE (player.loadSong (file));
    player.playSong (3);

    ClickRecorder recorder (metronome);

    for (int block = 0; block < 500; ++block)
    {
        // Block 150 begins at frame 72000, between the second and third count-in clicks. The loop
        // goes on to five seconds, past the moment the song would have started.
        if (block == 150)
            player.stopSong();

        recorder.run (480, player.renderBlock (480));
        EXPECT_FALSE (player.isPlaying()) << block;
    }

    EXPECT_EQ (recorder.clicks.size(), 2u);
    EXPECT_FALSE (metronome.isStartPending());
    EXPECT_FALSE (metronome.takeCountInDone());
    EXPECT_DOUBLE_EQ (player.songPosition(), 0.0);
}

TEST (Metronome, ClickIntermittentSilencesWholeBarsWhileTheBeatsGoOn)
{
    Metronome m;
    m.prepare (48000.0);
    m.bpm = 240; // a beat every 12000 frames
    m.beatsPerBar = 4;
    m.clickBarsOn = 2;
    m.clickBarsOff = 1;
    m.metroOn = true;

    std::string beats; // per beat: 'x' clicked, '.' silent
    std::vector<int> inBar;
    // Six bars of four beats, which is two full rounds of two audible bars and one silent bar.
    for (int frame = 0; frame < 12000 * 4 * 6; ++frame)
    {
        if (frame % 480 == 0)
            m.beginBlock();
        const float v = m.metronomeSample (false);
        if (m.beatStarted())
        {
            beats += m.lastBeatAudible() ? 'x' : '.';
            inBar.push_back (m.lastBeatInBar());
            EXPECT_EQ (frame % 12000, 0);
            EXPECT_EQ (v == 0.0f, ! m.lastBeatAudible() || frame % 12000 == 0); // sin (0) on the first frame
        }
        // Holds for each frame of a silent beat and not just its first, since lastBeatAudible
        // keeps its answer until the next beat.
        if (! m.lastBeatAudible())
        {
            EXPECT_EQ (v, 0.0f);
        }
    }
    EXPECT_EQ (beats, "xxxxxxxx....xxxxxxxx....");
    // Beats in a bar count from 0: index 5 is the second beat of bar two. Index 12 opens the bar
    // after the silent one, which shows that silent beats are counted too.
    EXPECT_EQ (inBar[5], 1);
    EXPECT_EQ (inBar[12], 0);
}

TEST (Metronome, ClickIntermittentCountsItsBarsFromTheRunNotFromTheMetronomesStart)
{
    // The metronome has been clicking through a "Libre" run for a number of beats when a run
    // of 2 bars with the click and 2 without starts: its beats left of the bar lead in with the
    // click, then come its own 2 bars with it. Counted from the metronome's start, the run
    // began in a silent bar.
    struct Case
    {
        int beatsBefore;
        std::string afterStart; // per beat from the run's start: 'x' clicked, '.' silent; bars apart
    };
    const Case cases[] = {
        { 22, "xx xxxx xxxx .... .... xxxx" },   // mid-bar; counted from the start, bar 5 of 4
        { 24, "xxxx xxxx .... .... xxxx xxxx" }, // on a downbeat; bar 6
        { 27, "x xxxx xxxx .... .... xxxx" },    // on the last beat of bar 6
    };
    for (const auto& c : cases)
    {
        Metronome m;
        m.prepare (48000.0);
        m.bpm = 240; // a beat every 12000 frames
        m.beatsPerBar = 4;
        m.metroOn = true;

        auto expected = c.afterStart;
        expected.erase (std::remove (expected.begin(), expected.end(), ' '), expected.end());
        std::string beats;
        int seen = 0;
        const int total = c.beatsBefore + (int) expected.size();
        for (int frame = 0; seen < total; ++frame)
        {
            if (frame % 480 == 0)
            {
                if (seen == c.beatsBefore && beats.empty() && frame % 12000 != 0)
                {
                    // "Empezar" between two beats: the restart, then the bars.
                    m.restartClickBars();
                    m.clickBarsOn = 2;
                    m.clickBarsOff = 2;
                }
                m.beginBlock();
            }
            m.metronomeSample (false);
            if (! m.beatStarted())
                continue;
            if (++seen > c.beatsBefore)
                beats += m.lastBeatAudible() ? 'x' : '.';
        }
        EXPECT_EQ (beats, expected) << c.beatsBefore << " beats before";
    }
}
