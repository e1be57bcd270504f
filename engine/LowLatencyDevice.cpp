#include "engine/LowLatencyDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace lowlatency
{
const juce::StringArray& windowsTypeOrder()
{
    static const juce::StringArray order { "Windows Audio (Low Latency Mode)", "Windows Audio (Exclusive Mode)" };
    return order;
}

int smallestSafeBuffer (const juce::Array<int>& sizes, double sampleRate)
{
    if (sizes.isEmpty())
        return 0;
    const auto least = (int) std::ceil ((sampleRate > 0.0 ? sampleRate : 48000.0) * 0.0025);
    int best = 0, largest = 0;
    for (const auto size : sizes)
    {
        largest = std::max (largest, size);
        if (size >= least && (best == 0 || size < best))
            best = size;
    }
    return best != 0 ? best : largest;
}

namespace
{
/** Counts the blocks a device plays, to tell a device that runs from one that only
    opened. */
class BlockCounter : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int outputChannels,
                                           int frames, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < outputChannels; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], frames);
        if (++blocks >= wanted)
            enough.signal();
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    static constexpr int wanted = 8;
    std::atomic<int> blocks { 0 };
    juce::WaitableEvent enough;
};

/** Whether the open device plays blocks, within half a second, and none of them late
    where the device counts late blocks. */
bool runs (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return false;
    const auto xruns = device->getXRunCount();
    BlockCounter counter;
    manager.addAudioCallback (&counter);
    const auto played = counter.enough.wait (500);
    manager.removeAudioCallback (&counter);
    return played && (xruns < 0 || device->getXRunCount() == xruns);
}
} // namespace

juce::String openLowestLatency (juce::AudioDeviceManager& manager)
{
    // Without a device there is no audio system to do better with (and nothing to
    // come back to).
    if (manager.getCurrentAudioDevice() == nullptr)
        return {};
    const auto previousType = manager.getCurrentAudioDeviceType();
    const auto previousSetup = manager.getAudioDeviceSetup();
    const auto& types = manager.getAvailableDeviceTypes();
    // Closed first: the framework waits 1.5 s after closing an open device on a change of
    // type.
    manager.closeAudioDevice();

    for (const auto& name : windowsTypeOrder())
    {
        const auto found = std::find_if (types.begin(), types.end(),
                                         [&] (const juce::AudioIODeviceType* t) { return t->getTypeName() == name; });
        if (found == types.end())
            continue;

        manager.setCurrentAudioDeviceType (name, true);
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr)
            continue;

        // A mode that opens but plays nothing (or drops out) counts as one that does not
        // open: Wine's exclusive mode opens and never plays.
        auto setup = manager.getAudioDeviceSetup();
        const auto ownBuffer = setup.bufferSize;
        setup.bufferSize = smallestSafeBuffer (device->getAvailableBufferSizes(), device->getCurrentSampleRate());
        if (setup.bufferSize > 0 && setup.bufferSize != ownBuffer
            && (manager.setAudioDeviceSetup (setup, true).isNotEmpty() || ! runs (manager)))
        {
            setup.bufferSize = ownBuffer;
            manager.setAudioDeviceSetup (setup, true);
        }
        if ((device = manager.getCurrentAudioDevice()) != nullptr && runs (manager))
            return name + ", " + juce::String (device->getCurrentBufferSizeSamples()) + " frames";
        manager.closeAudioDevice();
    }

    // What the framework chose (Windows Audio's shared mode at the system's period),
    // with the device names it had: closing forgot them.
    manager.setCurrentAudioDeviceType (previousType, true);
    if (manager.getAudioDeviceSetup() != previousSetup || manager.getCurrentAudioDevice() == nullptr)
        manager.setAudioDeviceSetup (previousSetup, true);
    return {};
}
} // namespace lowlatency
