#include "engine/LowLatencyDevice.h"
#include "support/OneOutputType.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

TEST (LowLatencyDevice, SmallestBufferOfAtLeastTwoAndAHalfMilliseconds)
{
    struct Case
    {
        juce::Array<int> sizes;
        double rate;
        int expected;
    };
    const Case cases[] = {
        { { 480, 64, 128, 96, 256 }, 48000.0, 128 }, // 120 frames at least
        { { 64, 96, 112 }, 48000.0, 112 },           // none long enough: the largest
        { { 128, 144, 160 }, 44100.0, 128 },         // 111 frames at least
        { { 256, 512 }, 96000.0, 256 },              // 240 frames at least
        { {}, 48000.0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lowlatency::smallestSafeBuffer (c.sizes, c.rate), c.expected);
}

namespace
{
/** An output that opens only at the buffer sizes it accepts. */
class PickyDevice : public juce::AudioIODevice
{
public:
    PickyDevice (const juce::String& type, std::set<int> accepted, bool plays)
        : juce::AudioIODevice ("Altavoces", type), accepted (std::move (accepted)), plays (plays)
    {
    }
    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 480 }; }
    int getDefaultBufferSize() override { return 480; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int size) override
    {
        if (accepted.count (size) == 0)
            return "no se abre a " + juce::String (size);
        buffer = size;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // Plays a few blocks on a thread of its own, as a driver would, when it runs.
    void start (juce::AudioIODeviceCallback* callback) override
    {
        stop();
        if (! plays)
            return;
        callback->audioDeviceAboutToStart (this);
        player = std::thread ([this, callback]
        {
            std::vector<float> left ((size_t) buffer), right ((size_t) buffer);
            float* outputs[] = { left.data(), right.data() };
            for (int i = 0; i < 40 && ! stopping; ++i)
            {
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, buffer, {});
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }
    void stop() override
    {
        stopping = true;
        if (player.joinable())
            player.join();
        stopping = false;
    }
    ~PickyDevice() override { stop(); }
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return buffer; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return buffer; }
    int getInputLatencyInSamples() override { return 0; }

private:
    std::set<int> accepted;
    bool plays;
    int buffer = 480;
    bool opened = false;
    std::atomic<bool> stopping { false };
    std::thread player;
};

std::unique_ptr<juce::AudioIODeviceType> pickyType (const char* name, std::set<int> accepted, bool plays = true)
{
    return std::make_unique<testsupport::OneOutputType> (name, [name, accepted, plays]
                                                         { return new PickyDevice (name, accepted, plays); });
}
} // namespace

// The framework starts the first device type at its own buffer; a first start on Windows
// takes the lowest-latency mode that opens, at the smallest safe buffer it opens at.
TEST (LowLatencyDevice, FirstStartTakesTheLowestLatencyModeThatOpens)
{
    struct Case
    {
        std::set<int> lowLatency, exclusive;
        bool exclusivePlays;
        const char* expectedType;
        int expectedBuffer;
    };
    const Case cases[] = {
        { { 64, 128, 256, 480 }, { 128, 480 }, true, "Windows Audio (Low Latency Mode)", 128 },
        { {}, { 64, 128, 480 }, true, "Windows Audio (Exclusive Mode)", 128 },
        { {}, { 480 }, true, "Windows Audio (Exclusive Mode)", 480 }, // only at its own buffer
        { {}, { 128, 480 }, false, "Windows Audio", 480 },             // opens, never plays (Wine)
        { {}, {}, true, "Windows Audio", 480 },                        // shared mode at the system's period
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedType);
        juce::AudioDeviceManager manager;
        // In the framework's order: shared mode first, DirectSound last.
        manager.addAudioDeviceType (pickyType ("Windows Audio", std::set<int> { 128, 480 }));
        manager.addAudioDeviceType (pickyType ("Windows Audio (Exclusive Mode)", c.exclusive, c.exclusivePlays));
        manager.addAudioDeviceType (pickyType ("Windows Audio (Low Latency Mode)", c.lowLatency));
        manager.addAudioDeviceType (pickyType ("DirectSound", std::set<int> { 64, 128, 480 }));
        ASSERT_EQ (manager.initialise (0, 2, nullptr, true), "");
        ASSERT_EQ (manager.getCurrentAudioDeviceType(), "Windows Audio");
        ASSERT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 480);

        const auto said = lowlatency::openLowestLatency (manager);
        EXPECT_EQ (said.isEmpty(), juce::String (c.expectedType) == "Windows Audio") << said;
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), c.expectedType);
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.expectedBuffer);
        // Stored as the user's choice, so the next start opens it again.
        const auto state = manager.createStateXml();
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("deviceType"), c.expectedType);
    }
}
