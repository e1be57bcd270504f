#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"
#include "support/TestSongs.h"
#include "ui/PlayAlongTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int blockSize = 480;
constexpr int countIn3s = 4; // the count-in list's id for 3 seconds

/** The engine rendered offline, with the practice logic on top, ticking as the play page's
    timer does (one tick per 30 ms of audio). */
struct Rig
{
    Rig()
    {
        engine.prepareToRender (deviceRate, blockSize);
        EngineTestAccess (engine).player.setWaitForReadAhead (true);
    }

    juce::File song (const juce::String& name, double seconds)
    {
        const auto file = songs.file (name);
        EXPECT_TRUE (testsongs::writeSong (file, 8000.0, seconds, 1, testsongs::sine, 16));
        return file;
    }

    /** Renders about ms milliseconds of audio, with one timer tick per 30 ms; returns the Play
        captions the ticks showed, each change once. */
    std::vector<juce::String> run (double ms)
    {
        std::vector<juce::String> captions;
        const int ticks = (int) std::ceil (ms / 30.0);

        for (int t = 0; t < ticks; ++t)
        {
            enginetest::render (engine, (int) (0.030 * deviceRate), blockSize);
            practice.refreshLoop();
            const auto caption = practice.playCaption();
            if (captions.empty() || captions.back() != caption)
                captions.push_back (caption);
        }

        return captions;
    }

    testsongs::TempFolder songs;
    AudioEngine engine;
    EngineControl control { engine };
    TransportModel model { control };
    PlayAlongTransport practice { control, model };

    BackingTrackPlayer::PlayResult play (int countInId)
    {
        model.setCountInId (countInId);
        return practice.play();
    }
};
} // namespace

TEST (PlayAlongTransport, TextsOfTheRow)
{
    struct Case
    {
        double seconds;
        const char* text;
    };

    const Case cases[] = { { 0.0, "0:00" },    { 0.99, "0:00" },    { 65.9, "1:05" }, { 187.2, "3:07" },
                           { 600.0, "10:00" }, { 3599.9, "59:59" }, { -3.0, "0:00" }, { std::nan (""), "0:00" } };

    for (const auto& c : cases)
        EXPECT_EQ (transport::formatSongTime (c.seconds), c.text) << c.seconds;

    EXPECT_EQ (transport::timeLabelText (187.2, 255.0), "3:07 / 4:15");
    EXPECT_EQ (transport::loopLabelText (12.5, 31.0), "A: 12.50 B: 31.00");
    EXPECT_EQ (transport::countInCaption (3), "Inicio: 3");

    EXPECT_EQ (transport::countInSecondsForId (0), 0); // no entry selected
    EXPECT_EQ (transport::countInSecondsForId (1), 0); // "Sin cuenta"
    EXPECT_EQ (transport::countInSecondsForId (11), 10);
    EXPECT_EQ (transport::beatsPerBarForId (0), 2);
    EXPECT_EQ (transport::beatsPerBarForId (2), 2);
    EXPECT_EQ (transport::beatsPerBarForId (6), 6);
}

TEST (PlayAlongTransport, PlayWithNothingLoadedDoesNothing)
{
    Rig rig;

    for (int countInId : { 1, countIn3s })
    {
        EXPECT_EQ (rig.play (countInId), BackingTrackPlayer::PlayResult::nothingLoaded);
        EXPECT_FALSE (rig.practice.isCountInPending());
        EXPECT_EQ (EngineTestAccess (rig.engine).metronome.getCountInRequest(), 0);
        EXPECT_EQ (rig.run (100), std::vector<juce::String> { "Play" });
        EXPECT_EQ (rig.practice.timeText(), "0:00 / 0:00");
    }
}

TEST (PlayAlongTransport, CountInCountsDownThenPlays)
{
    Rig rig;
    ASSERT_TRUE (rig.practice.loadSong (rig.song ("song.wav", 65.9)));
    EXPECT_EQ (rig.practice.timeText(), "0:00 / 1:05");

    EXPECT_EQ (rig.play (countIn3s), BackingTrackPlayer::PlayResult::countingIn);
    EXPECT_EQ (rig.practice.playCaption(), "Inicio: 3"); // before the audio thread took the request

    const auto captions = rig.run (2950);
    EXPECT_EQ (captions, (std::vector<juce::String> { "Inicio: 3", "Inicio: 2", "Inicio: 1" }));
    EXPECT_EQ (rig.control.getSongPosition(), 0.0); // the song waits for the count-in

    EXPECT_EQ (rig.run (1550), (std::vector<juce::String> { "Pausa" }));
    EXPECT_FALSE (rig.practice.isCountInPending());
    EXPECT_NEAR (rig.control.getSongPosition(), 1.5, 0.1);
    EXPECT_EQ (rig.practice.timeText(), "0:01 / 1:05");

    // Play again pauses.
    EXPECT_EQ (rig.play (countIn3s), BackingTrackPlayer::PlayResult::paused);
    EXPECT_EQ (rig.run (60), std::vector<juce::String> { "Play" });
}

TEST (PlayAlongTransport, PlayOrStopDuringTheCountInCancelsIt)
{
    Rig rig;
    ASSERT_TRUE (rig.practice.loadSong (rig.song ("song.wav", 10.0)));

    for (bool byStop : { false, true })
    {
        SCOPED_TRACE (byStop ? "Stop" : "Play");
        ASSERT_EQ (rig.play (countIn3s), BackingTrackPlayer::PlayResult::countingIn);
        rig.run (1200);
        EXPECT_EQ (rig.practice.playCaption(), "Inicio: 2");

        if (byStop)
            rig.practice.stop();
        else
            EXPECT_EQ (rig.play (countIn3s), BackingTrackPlayer::PlayResult::countInCancelled);

        EXPECT_EQ (rig.run (3000), std::vector<juce::String> { "Play" });
        EXPECT_FALSE (rig.control.isPlaying());
        EXPECT_EQ (rig.control.getSongPosition(), 0.0);
    }
}

TEST (PlayAlongTransport, MarkingTheLoop)
{
    Rig rig;
    ASSERT_TRUE (rig.practice.loadSong (rig.song ("song.wav", 40.0)));
    auto& player = EngineTestAccess (rig.engine).player;

    // Marks work while stopped. B before A: A stays 0.
    player.seekSong (10.0);
    rig.practice.markB();
    EXPECT_DOUBLE_EQ (rig.model.getLoopStart(), 0.0);
    EXPECT_NEAR (rig.model.getLoopEnd(), 10.0, 1e-6);

    // A after B: B becomes the song's length.
    player.seekSong (20.0);
    rig.practice.markA();
    EXPECT_NEAR (rig.model.getLoopStart(), 20.0, 1e-6);
    EXPECT_NEAR (rig.model.getLoopEnd(), 40.0, 1e-6);
    EXPECT_EQ (rig.practice.loopText(), "A: 20.00 B: 40.00");

    // B before A again: A goes back to 0.
    player.seekSong (5.0);
    rig.practice.markB();
    EXPECT_DOUBLE_EQ (rig.model.getLoopStart(), 0.0);
    EXPECT_NEAR (rig.model.getLoopEnd(), 5.0, 1e-6);

    // The switch alone publishes nothing while it is off; B <= A keeps the engine's loop off.
    rig.run (30);
    EXPECT_FALSE (player.loopOn.load());
    EXPECT_EQ (rig.model.getLoopRange(), std::make_pair (0.0, 0.0));
    rig.model.setLoopSwitch (true);
    rig.run (30);
    EXPECT_TRUE (player.loopOn.load());
    EXPECT_NEAR (player.loopB.load(), 5.0, 1e-6);
    EXPECT_NEAR (rig.model.getLoopRange().second, 5.0, 1e-6);

    player.seekSong (0.0);
    rig.practice.markB(); // A = B = 0
    rig.run (30);
    EXPECT_FALSE (player.loopOn.load());
    EXPECT_EQ (rig.practice.loopText(), "A: 0.00 B: 0.00");
}

TEST (PlayAlongTransport, PlaybackJumpsBackAtB)
{
    Rig rig;
    ASSERT_TRUE (rig.practice.loadSong (rig.song ("song.wav", 20.0)));
    auto& player = EngineTestAccess (rig.engine).player;

    player.seekSong (1.0);
    rig.practice.markA();
    player.seekSong (2.0);
    rig.practice.markB();
    rig.model.setLoopSwitch (true);

    // Play from outside the loop starts at A.
    player.seekSong (8.0);
    ASSERT_EQ (rig.play (1), BackingTrackPlayer::PlayResult::started);
    EXPECT_NEAR (player.songPosition(), 1.0, 1e-6);

    double highest = 0.0, lowestAfterJump = 100.0;
    bool jumped = false;
    double previous = player.songPosition();
    for (int t = 0; t < 100; ++t) // 3 s of audio: at least two rounds of the loop
    {
        rig.run (30);
        const double now = player.songPosition();
        highest = juce::jmax (highest, now);
        if (now < previous)
        {
            jumped = true;
            lowestAfterJump = juce::jmin (lowestAfterJump, now);
        }
        previous = now;
    }

    EXPECT_TRUE (jumped);
    EXPECT_LT (highest, 2.0 + 0.031); // never more than one tick past B
    EXPECT_GE (lowestAfterJump, 1.0 - 1e-6);
}

TEST (PlayAlongTransport, LoadingASongResetsTheLoopAndTheCountIn)
{
    Rig rig;
    ASSERT_TRUE (rig.practice.loadSong (rig.song ("first.wav", 20.0)));
    auto& player = EngineTestAccess (rig.engine).player;

    player.seekSong (3.0);
    rig.practice.markA();
    player.seekSong (6.0);
    rig.practice.markB();
    rig.model.setLoopSwitch (true);
    ASSERT_EQ (rig.play (countIn3s), BackingTrackPlayer::PlayResult::countingIn);
    rig.run (300);
    ASSERT_TRUE (player.loopOn.load());

    // A file that is not audio changes nothing.
    const auto notAudio = rig.songs.file ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not a song"));
    EXPECT_FALSE (rig.practice.loadSong (notAudio));
    EXPECT_TRUE (rig.model.isLoopSwitchOn());
    EXPECT_TRUE (rig.practice.isCountInPending());

    ASSERT_TRUE (rig.practice.loadSong (rig.song ("second.wav", 30.0)));
    EXPECT_FALSE (rig.model.isLoopSwitchOn());
    EXPECT_FALSE (rig.practice.isCountInPending());
    EXPECT_EQ (rig.practice.loopText(), "A: 0.00 B: 30.00");
    EXPECT_EQ (rig.practice.playCaption(), "Play");

    // The old count-in does not start the new song.
    rig.run (3500);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (player.loopOn.load());
    EXPECT_EQ (rig.model.getLoopRange(), std::make_pair (0.0, 0.0));
}
