#include "engine/AudioEngine.h"
#include "session/EngineDevice.h"
#include "support/MessagePump.h"
#include "support/TestJack.h"
#include "ui/AudioDeviceFallback.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::ComboBox* deviceListHolding (juce::Component& parent, const juce::String& itemText)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i) == itemText)
                    return box;

        if (auto* deeper = deviceListHolding (*child, itemText))
            return deeper;
    }

    return nullptr;
}

void choose (juce::ComboBox& box, const juce::String& itemText)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == itemText)
            box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
}
} // namespace

/** The audio window's selector on a JACK server (scripts/test.sh runs one on its dummy
    backend): a device type that opens nothing gives the JACK device back with a message;
    "none" is obeyed and is then what a failed choice falls back to; the JACK device opens
    again. */
TEST (AudioDeviceFallbackJack, FailedChoiceKeepsThePreviousDeviceNoneIsObeyed)
{
    testjack::useTestServer();

    AudioEngine engine;
    EngineDevice engineDevice { engine };
    auto& manager = engineDevice.getDeviceManager();
    juce::StringArray types;
    for (auto* type : manager.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    if (! types.contains ("JACK") || ! types.contains ("ALSA"))
        GTEST_SKIP() << "this build lacks the JACK or ALSA device type";

    auto* jack = manager.getAvailableDeviceTypes()[types.indexOf ("JACK")];
    const auto outputs = testjack::scanOutputs (*jack);
    if (outputs.isEmpty())
        GTEST_SKIP() << "no JACK server reachable";

    auto state = testjack::deviceSetup (outputs[0]);
    engineDevice.open (&state);
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_TRUE (device != nullptr && device->getTypeName() == "JACK");
    const auto jackDevice = device->getName();

    juce::AudioDeviceSelectorComponent selector (manager, 0, 0, 1, 2, false, false, true, false);
    selector.setSize (560, 420);
    juce::StringArray reports;
    AudioDeviceFallback fallback (manager, selector, [&] (const juce::String& text) { reports.add (text); });
    juce::StringArray explained;
    fallback.onFailureExplained = [&] (const juce::String& text) { explained.add (text); };

    // ALSA on this machine: no card, or one that does not open; either way nothing plays.
    auto* typeList = deviceListHolding (selector, "ALSA");
    ASSERT_NE (typeList, nullptr);
    choose (*typeList, "ALSA");
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! reports.isEmpty(); }, 10000))
        << "ALSA opened: " << (manager.getCurrentAudioDevice() != nullptr ? manager.getCurrentAudioDevice()->getName() : "");
    testsupport::pumpMessages (100);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (reports[0], AudioDeviceFallback::failureText ("ALSA", jackDevice, "JACK"));
    EXPECT_EQ (reports.size(), 1);
    // The window is told the whole story: what was asked for, a reason, what plays now.
    ASSERT_EQ (explained.size(), 1);
    EXPECT_TRUE (explained[0].startsWith ("No se pudo abrir el audio \"ALSA\": ")) << explained[0];
    EXPECT_TRUE (explained[0].endsWith (". Ahora sigue \"" + jackDevice + "\" (JACK).")) << explained[0];
    EXPECT_GT (explained[0].length(), reports[0].length() + 10) << explained[0];

    // "none" silences the output and is not undone.
    auto* outputList = deviceListHolding (selector, jackDevice);
    ASSERT_NE (outputList, nullptr);
    outputList->setSelectedId (-1, juce::sendNotificationSync);
    testsupport::pumpMessages (200);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (reports.size(), 1);

    // A failed choice after "none" falls back to none.
    typeList = deviceListHolding (selector, "ALSA");
    ASSERT_NE (typeList, nullptr);
    choose (*typeList, "ALSA");
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return reports.size() == 2; }, 10000));
    EXPECT_EQ (reports[1], AudioDeviceFallback::failureText ("ALSA", {}, {}));
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);

    // Back to the JACK device.
    typeList = deviceListHolding (selector, "JACK");
    ASSERT_NE (typeList, nullptr);
    choose (*typeList, "JACK");
    testsupport::pumpMessages (200);
    if (manager.getCurrentAudioDevice() == nullptr)
    {
        outputList = deviceListHolding (selector, jackDevice);
        ASSERT_NE (outputList, nullptr);
        choose (*outputList, jackDevice);
        testsupport::pumpMessages (200);
    }
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), jackDevice);
    EXPECT_EQ (reports.size(), 2);
}
