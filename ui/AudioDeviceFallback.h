#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** Keeps the audio window from leaving the drummer silently without sound.

    The framework's device selector, when a chosen device (or device type) cannot be
    opened, closes the one that was playing and shows only its own box. This watches the
    selector's lists and the device manager: when a choice other than "none" ends with no
    device open, it reports it through report (for the status line) and opens the last
    device that worked again. Choosing "none" is obeyed. Message thread only. */
class AudioDeviceFallback : private juce::ChangeListener, private juce::ComboBox::Listener
{
public:
    AudioDeviceFallback (juce::AudioDeviceManager& manager, juce::Component& selector,
                         std::function<void (const juce::String&)> report);
    ~AudioDeviceFallback() override;

    /** Called with the whole story of a failed choice (what was asked for, why it did
        not open, what plays now), for the audio window, where it has room. */
    std::function<void (const juce::String&)> onFailureExplained;

    /** The text shown when a choice failed: what was asked for, and the device (with its
        driver type) that plays now, empty when none does. */
    static juce::String failureText (const juce::String& requested, const juce::String& nowPlaying,
                                     const juce::String& nowPlayingType);

private:
    struct Working
    {
        juce::String type;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void listenToLists (juce::Component& parent, bool listen);
    void rememberIfOpen();
    /** Why the current device type's chosen (or default) output does not open, asked of
        the driver again while nothing else plays: the selector keeps the reason to
        itself when a device type is changed. */
    juce::String askWhyItFails() const;

    juce::AudioDeviceManager& manager;
    juce::Component& selector;
    std::function<void (const juce::String&)> report;

    std::optional<Working> lastWorking;
    bool choicePending = false;
    bool choseNone = false;
    juce::String chosenText;
};
