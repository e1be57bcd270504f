#include "engine/AudioEngine.h"
#include "session/EngineDevice.h"
#include "support/EngineTestAccess.h"
#include "support/TestJack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
/** Waits up to timeoutMs for a condition, checking every 10 ms. */
template <typename Condition> bool waitFor (Condition&& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}
} // namespace

/** The engine opened on a real device: a JACK server (scripts/test.sh runs one on its
    dummy backend). A test hit must come out of the device callback as sound. */
TEST (EngineJack, TestHitSoundsThroughTheJackDevice)
{
    testjack::useTestServer();

    AudioEngine engine;
    EngineDevice engineDevice { engine };
    auto& deviceManager = engineDevice.getDeviceManager();

    juce::AudioIODeviceType* jack = nullptr;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            jack = type;
    if (jack == nullptr)
        GTEST_SKIP() << "this build has no JACK device type";

    const auto outputs = testjack::scanOutputs (*jack);
    if (outputs.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    // The same path as a saved device set-up at start-up.
    auto state = testjack::deviceSetup (outputs[0]);
    const auto error = engineDevice.open (&state);
    ASSERT_TRUE (error.isEmpty()) << error;

    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), juce::String ("JACK"));
    EXPECT_EQ (engine.getSampleRate(), device->getCurrentSampleRate());
    EXPECT_EQ (engine.getSyntheticSound (piece::snare).size(),
               (size_t) std::floor (0.45 * device->getCurrentSampleRate()));

    // Blocks run and are silent without hits.
    EngineTestAccess (engine).outputPeakHold = 0.0f;
    juce::Thread::sleep (100);
    EXPECT_EQ (EngineTestAccess (engine).outputPeakHold.load(), 0.0f);

    EngineTestAccess (engine).testHit = piece::snare * 128 + 127;
    EXPECT_TRUE (waitFor ([&] { return EngineTestAccess (engine).testHit.load() == -1; }, 3000))
        << "the callback never ran";
    EXPECT_TRUE (waitFor ([&] { return EngineTestAccess (engine).outputPeakHold.load() > 0.01f; }, 3000))
        << "peak " << EngineTestAccess (engine).outputPeakHold.load();
    EXPECT_LE (EngineTestAccess (engine).outputPeakHold.load(), 0.95f);
    EXPECT_EQ (EngineTestAccess (engine).lastLayer[piece::snare].load(), -2);
}
