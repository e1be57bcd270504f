#include "ui/AudioDeviceFallback.h"

#include "ui/AudioDeviceNote.h"

AudioDeviceFallback::AudioDeviceFallback (juce::AudioDeviceManager& m, juce::Component& s,
                                          std::function<void (const juce::String&)> r)
    : manager (m), selector (s), report (std::move (r))
{
    rememberIfOpen();
    listenToLists (selector, true);
    manager.addChangeListener (this);
}

AudioDeviceFallback::~AudioDeviceFallback()
{
    manager.removeChangeListener (this);
    listenToLists (selector, false);
}

juce::String AudioDeviceFallback::failureText (const juce::String& requested, const juce::String& nowPlaying,
                                               const juce::String& nowPlayingType)
{
    const auto what = requested.isNotEmpty() ? " \"" + requested + "\"" : juce::String();
    const auto still = nowPlaying.isNotEmpty() ? "sigue \"" + nowPlaying + "\" (" + nowPlayingType + ")"
                                               : juce::String ("sin salida de audio");
    return "No se pudo abrir el audio" + what + ": " + still;
}

void AudioDeviceFallback::rememberIfOpen()
{
    if (manager.getCurrentAudioDevice() != nullptr)
        lastWorking = Working { manager.getCurrentAudioDeviceType(), manager.getAudioDeviceSetup() };
}

void AudioDeviceFallback::listenToLists (juce::Component& parent, bool listen)
{
    // The selector rebuilds its lists when the device type changes, so this runs again
    // after every change; adding a listener twice has no effect.
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
        {
            if (listen)
                box->addListener (this);
            else
                box->removeListener (this);
        }

        listenToLists (*child, listen);
    }
}

void AudioDeviceFallback::comboBoxChanged (juce::ComboBox* box)
{
    // Called before the selector acts on the choice. Its device lists give "none" the
    // only negative id; no other list has one.
    choicePending = true;
    choseNone = box->getSelectedId() < 0;
    chosenText = box->getText();
}

void AudioDeviceFallback::changeListenerCallback (juce::ChangeBroadcaster*)
{
    listenToLists (selector, true);

    if (manager.getCurrentAudioDevice() != nullptr)
    {
        rememberIfOpen();
        choicePending = false;
        return;
    }

    if (! choicePending)
        return;

    choicePending = false;

    if (choseNone)
    {
        // Silence was asked for: from now on it is what a failed choice falls back to.
        lastWorking.reset();
        return;
    }

    const auto why = askWhyItFails();
    juce::String nowPlaying, nowPlayingType;

    if (lastWorking)
    {
        const auto previous = *lastWorking;
        manager.setCurrentAudioDeviceType (previous.type, true);

        if (manager.getCurrentAudioDevice() == nullptr || manager.getAudioDeviceSetup() != previous.setup)
            manager.setAudioDeviceSetup (previous.setup, true);

        if (auto* device = manager.getCurrentAudioDevice())
        {
            nowPlaying = device->getName();
            nowPlayingType = device->getTypeName();
        }
    }

    const auto text = failureText (chosenText, nowPlaying, nowPlayingType);
    if (report)
        report (text);
    if (onFailureExplained)
        onFailureExplained (text.upToFirstOccurrenceOf (": ", false, false) + ": "
                            + audiodevicenote::failureReason (why).trimCharactersAtEnd (".") + ". Ahora "
                            + text.fromFirstOccurrenceOf (": ", false, false) + ".");
}

juce::String AudioDeviceFallback::askWhyItFails() const
{
    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr || manager.getCurrentAudioDevice() != nullptr)
        return {};
    const auto names = type->getDeviceNames (false);
    const auto name = names.contains (chosenText) ? chosenText : names[type->getDefaultDeviceIndex (false)];
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice (name, {}));
    if (device == nullptr)
        return {};
    const auto rates = device->getAvailableSampleRates();
    const auto rate = rates.contains (48000.0) ? 48000.0 : rates.isEmpty() ? 0.0 : rates[0];
    auto error = device->open (0, 3, rate, device->getDefaultBufferSize());
    if (error.isEmpty())
        error = device->getLastError();
    device->close();
    return error;
}
