#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace testsupport
{
/** A device type with one output, "Altavoces", whose devices the test makes: for
    device managers built in a test with the types it adds. */
class OneOutputType : public juce::AudioIODeviceType
{
public:
    OneOutputType (const juce::String& name, std::function<juce::AudioIODevice*()> makeDevice)
        : juce::AudioIODeviceType (name), make (std::move (makeDevice))
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool input) const override
    {
        return input ? juce::StringArray() : juce::StringArray ("Altavoces");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool input) const override { return d != nullptr && ! input ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return output == "Altavoces" ? make() : nullptr;
    }

private:
    std::function<juce::AudioIODevice*()> make;
};
} // namespace testsupport
