#include "../settings/SettingsTestSupport.h"
#include "engine/AudioEngine.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"
#include "ui/PlayPage.h"

#include <gtest/gtest.h>

#include <cstdlib>

/** On a JACK device the status strip names the driver, the rate and the block size, and
    the statistics line follows the callback (a test hit shows as a busy voice). */
TEST (PlayPageJack, StatusLinesNameTheDeviceAndFollowTheCallback)
{
    const auto output = testjack::firstOutput();
    if (output.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    settingstest::TempDataFolder data;
    auto state = testjack::deviceSetup (output);
    ASSERT_TRUE (state.writeTo (data.file (appdata::audioFile)));

    PlayPage playPage;
    auto* device = playPage.getSession().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getTypeName(), juce::String ("JACK"));

    const double rate = device->getCurrentSampleRate();
    const int block = device->getCurrentBufferSizeSamples();
    playPage.timerCallback();
    EXPECT_EQ (playPage.getAudioDeviceLine().getText(),
               "JACK | " + juce::String (rate) + " Hz | " + juce::String (block) + " samples");
    const auto statistics = playPage.getStatisticsLine().getText();
    EXPECT_TRUE (statistics.startsWith ("CPU audio: ")) << statistics;
    EXPECT_TRUE (statistics.contains ("| Buffer: " + juce::String (block * 1000.0 / rate, 2) + " ms |")) << statistics;

    playPage.getPieceSelector().setSelectedId (piece::snare + 1, juce::sendNotificationSync);
    EngineTestAccess (playPage.getSession().getEngine()).testHit = piece::snare * 128 + 127;
    EXPECT_TRUE (testsupport::pumpUntil (
        [&]
        {
            playPage.timerCallback();
            return ! playPage.getStatisticsLine().getText().contains ("Voces: 0/96");
        },
        3000))
        << playPage.getStatisticsLine().getText();
}
