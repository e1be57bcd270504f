#include "engine/AudioEngine.h"
#include "support/TestJack.h"
#include "tests/kits/KitFixtures.h"
#include "ui/PlayPage.h"

#include <gtest/gtest.h>

#include <cstdlib>

/** On a JACK server (scripts/test.sh runs one on its dummy backend): a first start opens
    the default device without anything being chosen; the second start, from the file the
    first one wrote, opens it again. */
TEST (AudioDeviceStartJack, TheSecondStartPlaysLikeTheFirst)
{
    testjack::useTestServer();
    kitfixtures::ScopedAppData data;
    juce::String firstDevice;
    {
        PlayPage playPage;
        auto* device = playPage.getSession().getDeviceManager().getCurrentAudioDevice();
        if (device == nullptr)
            GTEST_SKIP() << "no default audio device (no JACK server reachable)";
        firstDevice = device->getTypeName() + "/" + device->getName();
    }
    ASSERT_TRUE (data.file (appdata::audioFile).existsAsFile());

    PlayPage playPage;
    auto* device = playPage.getSession().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName() + "/" + device->getName(), firstDevice);
}
