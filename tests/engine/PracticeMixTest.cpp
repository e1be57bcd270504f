#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The backing track and the metronome inside the engine: a drum groove over a ramp song at speed
// 0.75 with loop A/B and a count-in. The mix stays below the limiter's threshold, so it is linear:
// a render without the song (or without the click) subtracted from the full render leaves exactly
// the song (or the click), whose frames can then be checked one by one.
namespace
{
constexpr double mixRate = 48000.0;
constexpr int mixBlockSize = 480;
constexpr double songRate = 44100.0;
constexpr double speed = 0.75;
constexpr double loopStart = 2.0, loopEnd = 4.0;
constexpr int countIn = 2;
constexpr float musicVolume = 0.25f;
constexpr float clickVolume = 0.5f;
constexpr int totalBlocks = 800; // 8 s

struct Render
{
    std::vector<float> left, right;
    std::vector<double> positionAtBlockStart;
    int maxVoices = 0;
    int peakCount = 0;
};

Render render (const juce::File& song, bool withSong, bool withClick)
{
    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (mixRate, mixBlockSize);

    inside.player.setSpeed (speed);
    EXPECT_TRUE (inside.player.loadSong (song));
    inside.player.musicVolume.store (withSong ? musicVolume : 0.0f);
    inside.player.loopA.store (loopStart);
    inside.player.loopB.store (loopEnd);
    inside.player.loopOn.store (true);
    inside.metronome.bpm.store (120);
    inside.metronome.beatsPerBar.store (4);
    inside.metronome.metroVolume.store (withClick ? clickVolume : 0.0f);
    inside.metronome.metroOn.store (true);
    EXPECT_EQ (inside.player.playSong (countIn, true, loopStart, loopEnd),
               BackingTrackPlayer::PlayResult::countingIn);

    Render out;
    std::vector<float> left ((size_t) mixBlockSize), right ((size_t) mixBlockSize);
    float* channels[] = { left.data(), right.data() };

    for (int b = 0; b < totalBlocks; ++b)
    {
        // A groove from the song's start: kick on the beats, snare on 2 and 4, hi-hat eighths.
        const int frame = b * mixBlockSize;
        if (frame >= countIn * (int) mixRate && (frame - countIn * (int) mixRate) % 12000 == 0)
        {
            const int eighth = (frame - countIn * (int) mixRate) / 12000;
            inside.hitQueue.push ({ piece::hihat, 70, 42, -1 });
            if (eighth % 2 == 0)
                inside.hitQueue.push ({ eighth % 4 == 0 ? piece::kick : piece::snare, 90, 36, -1 });
        }

        out.positionAtBlockStart.push_back (EngineControl (engine).getSongPosition());
        engine.renderBlock (channels, 2, mixBlockSize);
        out.left.insert (out.left.end(), left.begin(), left.end());
        out.right.insert (out.right.end(), right.begin(), right.end());
        out.maxVoices = std::max (out.maxVoices, inside.stats.activeVoices.load());
    }

    out.peakCount = inside.stats.peakCount.load();
    return out;
}

std::vector<float> difference (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}
} // namespace

TEST (PracticeMix, GrooveOverASongWithSpeedLoopAndCountIn)
{
    testsongs::TempFolder temp;
    const auto song = temp.file ("ramp.wav");
    ASSERT_TRUE (testsongs::writeSong (song, songRate, 30.0, 1, testsongs::ramp));

    const auto full = render (song, true, true);
    const auto noSong = render (song, false, true);
    const auto noClick = render (song, true, false);

    EXPECT_GT (full.maxVoices, 0);
    EXPECT_EQ (full.peakCount, 0); // linear: nothing reaches the limiter

    // The same input renders the same output.
    EXPECT_EQ (full.left, render (song, true, true).left);

    // Left and right carry the same song and click.
    const auto songPart = difference (full.left, noSong.left);
    const auto clickPart = difference (full.left, noClick.left);
    const auto songPartRight = difference (full.right, noSong.right);

    for (size_t i = 0; i < songPart.size(); i += 97)
        ASSERT_NEAR (songPart[i], songPartRight[i], 1.0e-6) << i;

    //==============================================================================
    // Clicks: the count-in at 1500 Hz, then the metronome from the song's start on its downbeat.
    const int clickLength = (int) std::floor (0.035 * mixRate);
    const int songStart = countIn * (int) mixRate; // the count-in ends on a block boundary

    struct Click
    {
        int frame;
        double hz;
    };

    std::vector<Click> expected { { 0, 1500 }, { 47999, 1500 } };
    for (int beat = 0; songStart + beat * 24000 < (int) clickPart.size() - clickLength; ++beat)
        expected.push_back ({ songStart + beat * 24000, beat % 4 == 0 ? 1800.0 : 1000.0 });

    std::vector<int> onsets;
    for (int i = 1; i < (int) clickPart.size(); ++i)
        if (std::abs (clickPart[(size_t) i]) > 1.0e-6f && std::abs (clickPart[(size_t) i - 1]) <= 1.0e-6f &&
            (onsets.empty() || i - onsets.back() > clickLength))
            onsets.push_back (i - 1); // the first sample of a click is sin (0)

    ASSERT_EQ (onsets.size(), expected.size());

    for (size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (onsets[k], expected[k].frame);

        for (int j = 0; j < clickLength; j += 7)
        {
            const double value = std::sin (2.0 * juce::MathConstants<double>::pi * expected[k].hz * j / mixRate) *
                                 (clickLength - j) / (0.035 * mixRate) * clickVolume * 0.35;
            ASSERT_NEAR (clickPart[(size_t) (expected[k].frame + j)], value, 1.0e-4) << j;
        }
    }

    //==============================================================================
    // Song: silent during the count-in, then from A at 0.75 song seconds per second, back to A in
    // the first block that starts at or after B.
    for (int i = 0; i < songStart; ++i)
        ASSERT_EQ (songPart[(size_t) i], 0.0f) << i;

    const double framesPerLoop = (loopEnd - loopStart) / speed * mixRate; // 128000
    const int firstJump = songStart + (int) std::ceil (framesPerLoop / mixBlockSize) * mixBlockSize;
    EXPECT_GE (full.positionAtBlockStart[(size_t) (firstJump / mixBlockSize)], loopEnd);
    EXPECT_LT (full.positionAtBlockStart[(size_t) (firstJump / mixBlockSize) - 1], loopEnd);

    auto expectedSongTime = [&] (int frame)
    {
        const int jumpFrame = frame >= firstJump ? firstJump : songStart;
        return loopStart + (frame - jumpFrame) * speed / mixRate;
    };

    // Away from the jumps the resampler reproduces the ramp, so each frame tells its song time.
    for (int i = songStart + 2400; i < firstJump + 100000; i += 240)
    {
        if (i > firstJump - 240 && i < firstJump + 240)
            continue;

        const double songTime = songPart[(size_t) i] / (0.02 * musicVolume);
        ASSERT_NEAR (songTime, expectedSongTime (i), 0.5e-3) << "frame " << i;
    }

    // The jump itself falls exactly on the block boundary; A's audio has taken over once the
    // seam's crossfade (in song time, so longer at a lower speed) is through.
    const int seam = (int) std::ceil (BackingTrackPlayer::loopSeamFadeSeconds / speed * mixRate) + 8;
    EXPECT_GT (songPart[(size_t) firstJump - 1], 0.02f * musicVolume * 3.99f);
    EXPECT_LT (songPart[(size_t) firstJump + seam], 0.02f * musicVolume * 2.01f);
}
