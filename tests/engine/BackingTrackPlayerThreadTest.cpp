/*
 * Drives one BackingTrackPlayer from two threads at once and then checks that it comes to rest. A
 * spawned thread keeps rendering 256-frame blocks, while the test's own thread goes through 24
 * rounds of loading a song and sending it six random commands. Both use the same player and
 * metronome with no lock in the test, so any protection has to come from those classes. The quit
 * flag ends the render loop, and the block counter shows afterwards that it kept turning.
 */
#include "engine/BackingTrackPlayer.h"
#include "engine/Metronome.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The message thread loads, seeks, changes speed and starts or stops songs while an audio thread
// renders blocks as a device would: nothing may crash, race or stall the audio thread.
TEST (BackingTrackPlayerThreads, SongCommandsWhileTheAudioThreadPlays)
{
    testsongs::TempFolder temp;
    const juce::File songs[] = { temp.file ("a.wav"), temp.file ("b.flac"), temp.file ("c.ogg") };

    for (const auto& song : songs)
        ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 1.5, 2, testsongs::sine));

    Metronome metronome;
    BackingTrackPlayer player (metronome);
    constexpr int blockSize = 256;
    metronome.prepare (48000.0);
    player.prepareToPlay (blockSize, 48000.0);
    player.musicVolume.store (0.5f);
    metronome.metroFollow.store (true);

    std::atomic<bool> quit { false };
    std::atomic<int> blocks { 0 };

    std::thread audio (
        [&]
        {
            while (! quit.load())
            {
                const bool playing = player.renderBlock (blockSize);
                metronome.beginBlock();

                for (int i = 0; i < blockSize; ++i)
                {
                    float left = 0.0f, right = 0.0f;
                    player.addFrame (i, left, right);
                    left += metronome.metronomeSample (playing);
                }

                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

    juce::Random random (7);

    for (int round = 0; round < 24; ++round)
    {
        ASSERT_TRUE (player.loadSong (songs[round % 3]));
        player.loopA.store (0.2);
        // Lies between 0.2 and 1.2 s, so the loop end never precedes loopA and stays inside the
        // 1.5 s song.
        player.loopB.store (0.2 + random.nextDouble());
        player.loopOn.store (random.nextBool());
        player.playSong (round % 4 == 0 ? 1 : 0);

        for (int step = 0; step < 6; ++step)
        {
            switch (random.nextInt (5))
            {
            case 0:
                player.setSpeed (0.25 + 1.25 * random.nextDouble());
                break;
            case 1:
                // Targets reach up to 2.0 s, so about a quarter of these seeks land past the end
                // of the 1.5 s song.
                player.seekSong (random.nextDouble() * 2.0);
                break;
            case 2:
                player.playSong();
                break;
            case 3:
                player.stopSong();
                break;
            default:
                player.playSong (1, true, 0.1, 1.0);
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            EXPECT_GE (player.songPosition(), 0.0);
            EXPECT_DOUBLE_EQ (player.songLength(), 1.5);
        }
    }

    // Stop comes before quit, so it still meets a running render loop; after the join the final
    // checks have the player to themselves.
    player.stopSong();
    quit.store (true);
    audio.join();

    EXPECT_GT (blocks.load(), 24);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_DOUBLE_EQ (player.songPosition(), 0.0);
}
