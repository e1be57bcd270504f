#include "../settings/SettingsTestSupport.h"
#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"
#include "support/TestSongs.h"
#include "ui/PlayPage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

/** A play page whose saved device set-up names the JACK server, as after a user chose it. */
struct JackPage
{
    explicit JackPage (const juce::String& output)
    {
        auto state = testjack::deviceSetup (output);
        state.writeTo (data.file (appdata::audioFile));
        playPage = std::make_unique<PlayPage>();
    }

    bool deviceIsJack()
    {
        auto* device = playPage->getSession().getDeviceManager().getCurrentAudioDevice();
        return device != nullptr && device->getTypeName() == "JACK";
    }

    settingstest::TempDataFolder data;
    std::unique_ptr<PlayPage> playPage;
};
} // namespace

/** "Probar pieza" on every piece sounds through the device and lights the piece. */
TEST (PlayPageTransportJack, TestHitOfEveryPieceSounds)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    JackPage page (output);
    ASSERT_TRUE (page.deviceIsJack());
    auto& playPage = *page.playPage;
    auto& engine = playPage.getSession().getEngine();

    for (PieceId p = 0; p < piece::count; ++p)
    {
        SCOPED_TRACE (pieceTable[p].displayName);
        playPage.getPieceSelector().setSelectedId (p + 1, juce::sendNotificationSync);
        EngineTestAccess (engine).outputPeakHold.store (0.0f);
        const double before = juce::Time::getMillisecondCounterHiRes();

        playPage.getInspector().testPieceButton.triggerClick();
        ASSERT_TRUE (
            testsupport::pumpUntil ([&] { return EngineTestAccess (engine).lastLayer[(size_t) p].load() != -1; }, 5000))
            << "the engine never played it";
        EXPECT_TRUE (
            testsupport::pumpUntil ([&] { return EngineTestAccess (engine).outputPeakHold.load() > 0.01f; }, 5000))
            << "peak " << EngineTestAccess (engine).outputPeakHold.load();
        EXPECT_GE (playPage.getLastHitTime (p), before); // the kit view lights it from this time
        EXPECT_EQ (playPage.getLastHitVelocity (p), 64);
    }
}

/** A song through the device: count-in, loop and speed as the transport row shows them. */
TEST (PlayPageTransportJack, CountInLoopAndSpeed)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    testsongs::TempFolder songs;
    const auto song = songs.file ("song.ogg");
    ASSERT_TRUE (testsongs::writeSong (song, 44100.0, 30.0, 2, testsongs::sine));

    JackPage page (output);
    ASSERT_TRUE (page.deviceIsJack());
    auto& playPage = *page.playPage;
    auto& row = playPage.getTransport();
    auto& practice = playPage.getTempoLoop().window;
    auto& player = EngineTestAccess (playPage.getSession().getEngine()).player;

    ASSERT_TRUE (playPage.loadSongFromLibrary (song));
    practice.countIn.setSelectedId (4, juce::sendNotificationSync); // 3 seconds
    row.playButton.triggerClick();

    // The caption counts down, then the song plays (from "Play" until the click arrives).
    juce::StringArray captions { "Play" };
    ASSERT_TRUE (testsupport::pumpUntil (
        [&]
        {
            const auto caption = row.playButton.getButtonText();
            if (captions.isEmpty() || captions[captions.size() - 1] != caption)
                captions.add (caption);
            return caption == "Pausa";
        },
        10000));
    EXPECT_EQ (captions.joinIntoString (","), "Play,Inicio: 3,Inicio: 2,Inicio: 1,Pausa");
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return player.songPosition() >= 1.0; }, 5000));
    testsupport::pumpMessages (60); // a tick or two
    EXPECT_EQ (row.timeLabel.getText(), transport::timeLabelText (player.songPosition(), 30.0));

    // A loop from 1 s to 2 s: the time jumps back at B.
    playPage.seekTo (1.0);
    practice.markA.onClick();
    playPage.seekTo (2.0);
    practice.markB.onClick();
    practice.loopToggle.setToggleState (true, juce::sendNotificationSync);
    playPage.seekTo (1.5);
    double highest = 0.0;
    bool jumpedBack = false;
    double previous = player.songPosition();
    ASSERT_TRUE (testsupport::pumpUntil (
        [&]
        {
            const double now = player.songPosition();
            highest = juce::jmax (highest, now);
            jumpedBack = jumpedBack || now < previous - 0.5;
            previous = now;
            return jumpedBack;
        },
        5000));
    EXPECT_LT (highest, 2.2);
    EXPECT_GE (player.songPosition(), 1.0 - 1e-6);

    // Half speed: the song's time advances at half the rate, from where it was.
    practice.loopToggle.setToggleState (false, juce::sendNotificationSync);
    const double beforeSpeed = player.songPosition();
    const double speedChangeMs = juce::Time::getMillisecondCounterHiRes();
    practice.speed.setValue (50.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (player.getSpeed(), 0.5);
    EXPECT_TRUE (player.isPlaying());
    // It goes on from where it was: never back, and forward only by what played meanwhile
    // (the change also stores the practice file, which a busy disk can make slow).
    const double startSong = player.songPosition();
    const double changeSeconds = (juce::Time::getMillisecondCounterHiRes() - speedChangeMs) / 1000.0;
    EXPECT_GE (startSong, beforeSpeed - 0.01);
    EXPECT_LE (startSong, beforeSpeed + changeSeconds + 0.05);
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return player.songPosition() > startSong + 0.25; }, 5000));
    // Song time can never run ahead of half the time that passed (a busy machine only slows it).
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    EXPECT_LT (player.songPosition() - startSong, 0.5 * wallSeconds + 0.1);

    // Play pauses; Stop rewinds.
    row.playButton.triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return row.playButton.getButtonText() == "Play"; }, 5000));
    row.stopButton.triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return row.timeLabel.getText() == "0:00 / 0:30"; }, 5000));
}
