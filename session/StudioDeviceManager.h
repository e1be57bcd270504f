#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The framework's device manager with the program's own JACK device type
    (engine/JackDevice.h) where the framework's would be. Message thread. */
class StudioDeviceManager : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
