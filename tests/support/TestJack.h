#pragma once

#include "session/StudioDeviceManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdlib>

/** For the tests that play through a real JACK server (scripts/test.sh runs one on its
    dummy backend). */
namespace testjack
{
/** The test main hides the server from every test, so that many test processes do not
    crowd it; a test that needs it asks for it here. */
inline void useTestServer()
{
#if JUCE_LINUX
    if (const char* server = std::getenv ("TISKALON_TEST_JACK_SERVER"))
        setenv ("JACK_DEFAULT_SERVER", server, 1);
#endif
}

/** The saved device set-up that opens this JACK output, as "audio-v4.xml" holds it. */
inline juce::XmlElement deviceSetup (const juce::String& output)
{
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "JACK");
    state.setAttribute ("audioOutputDeviceName", output);
    return state;
}

/** The outputs a scan of this JACK type finds. A client's start can time out on a loaded
    machine, so an empty scan is tried again for a few seconds before the server is taken
    for unreachable. */
inline juce::StringArray scanOutputs (juce::AudioIODeviceType& jack)
{
    for (int attempt = 0;; ++attempt)
    {
        jack.scanForDevices();
        const auto outputs = jack.getDeviceNames (false);
        if (! outputs.isEmpty() || attempt == 5)
            return outputs;
        juce::Thread::sleep (500);
    }
}

/** The first output of the reachable JACK server, empty when there is none. */
inline juce::String firstOutput()
{
    useTestServer();
    StudioDeviceManager scan; // the program's JACK type, not the framework's
    for (auto* type : scan.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            return scanOutputs (*type)[0];
    return {};
}
} // namespace testjack
