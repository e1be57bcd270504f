#include "SettingsTestSupport.h"
#include "settings/AudioSettings.h"

#include <gtest/gtest.h>

using namespace settingstest;

// What the device is opened from at start: a file that names no device type (the bare
// element written while the device manager had nothing to give) must not count as the
// choice of "no device", or every second start would be silent.
TEST (AudioDeviceState, OnlyAStateThatNamesADeviceTypeIsOpenedFrom)
{
    struct Case
    {
        const char* text; // the file, or nullptr for none
        bool opensFromIt;
    };
    const Case cases[] = {
        { nullptr, false },
        { "<DEVICESETUP master=\"0.5\" hiHatCC4=\"0\"/>", false },
        { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>", true },
        // "none" chosen in the audio window: the framework writes the type with no device.
        { "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"\" audioInputDeviceName=\"\"/>", true },
    };

    TempDataFolder data;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "(no file)");
        const auto file = data.file (appdata::audioFile);
        file.deleteFile();
        if (c.text != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }

        const auto settings = AudioSettings::read (file);
        EXPECT_EQ (settings.deviceStateToOpen() != nullptr, c.opensFromIt);
        if (c.opensFromIt)
        {
            EXPECT_EQ (settings.deviceStateToOpen(), settings.deviceState.get());
        }
    }
}
