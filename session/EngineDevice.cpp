#include "session/EngineDevice.h"

#include "engine/AudioEngine.h"
#include "engine/LowLatencyDevice.h"

EngineDevice::EngineDevice (AudioEngine& engineToRun) : engine (engineToRun)
{
    // Attached before any device opens: a bank exchange from now on detaches the engine
    // from this manager, whether a device runs or not.
    engine.setDeviceManager (&deviceManager);
}

EngineDevice::~EngineDevice()
{
    close();
    engine.setDeviceManager (nullptr);
}

juce::String EngineDevice::open (const juce::XmlElement* savedState)
{
    auto error = deviceManager.initialise (0, 2, savedState, true, {}, nullptr);
   #if JUCE_WINDOWS
    // Nothing stored: a first start gets the lowest latency that opens.
    if (savedState == nullptr && lowlatency::openLowestLatency (deviceManager).isNotEmpty())
        error.clear();
   #endif
    deviceManager.addAudioCallback (&engine);
    return error;
}

void EngineDevice::close()
{
    deviceManager.removeAudioCallback (&engine);
    deviceManager.closeAudioDevice();
}
