#pragma once

#include "session/StudioDeviceManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

class AudioEngine;

/** The audio device that runs an engine: the device manager (with the program's own JACK
    type), opened with a saved state, and the engine attached to it as its callback. The
    engine itself only renders; the session owns one of these for the program's device, and
    a test that plays through a real device makes its own. It must go before the engine:
    its destructor detaches the engine and closes the device. Message thread. */
class EngineDevice
{
public:
    explicit EngineDevice (AudioEngine& engine);
    ~EngineDevice();

    /** Opens the output device (0 in, 2 out, the saved state or none, the default device on
        failure) and attaches the engine. Returns the device manager's error text. */
    juce::String open (const juce::XmlElement* savedState);

    /** Detaches the engine and closes the device (the engine keeps its state). */
    void close();

    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    const juce::AudioDeviceManager& getDeviceManager() const noexcept { return deviceManager; }

private:
    AudioEngine& engine;
    StudioDeviceManager deviceManager;

    JUCE_DECLARE_NON_COPYABLE (EngineDevice)
};
