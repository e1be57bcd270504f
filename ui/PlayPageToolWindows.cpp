// The play page's tool windows: cymbals, effects, mixer and the audio device.
// Each is created on first use, hidden when closed and destroyed with the page; the mix
// windows also before a kit change or a preset, so that they never show stale values.

#include "ui/PlayPage.h"

#include "ui/AudioDeviceFallback.h"
#include "ui/CymbalPanel.h"
#include "ui/FXPanel.h"
#include "ui/MixerPanel.h"
#include "ui/SpanishDeviceSelector.h"
#include "ui/ToolWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>

namespace
{
/** Shows the window again if it exists; false when it has to be built. */
bool reopen (const std::unique_ptr<juce::DocumentWindow>& window)
{
    if (window == nullptr)
        return false;

    window->setVisible (true);
    window->toFront (true);
    return true;
}

/** The audio window's content: the framework's device selector (no inputs, one or two
    outputs as a stereo pair, no MIDI, advanced settings shown) at the window's 560 x 420.
    The selector sizes its own height to what it shows, which changes with the driver, so
    it sits on a page of the window's size that grows only if the selector needs more. */
class AudioSettingsContent : public juce::Component, public ToolWindow::SizedContent
{
public:
    explicit AudioSettingsContent (juce::AudioDeviceManager& manager)
        : selector (manager, 0, 0, 1, 2, false, false, true, false), spanish (selector, manager)
    {
        addAndMakeVisible (selector);
        setSize (width, height);
        selector.setBounds (0, 0, width, height);
    }

    void childBoundsChanged (juce::Component*) override
    {
        setSize (ownSize().x, ownSize().y);
    }

    juce::Point<int> ownSize() const override { return { width, std::max (height, selector.getBottom()) }; }

    juce::AudioDeviceSelectorComponent selector;

private:
    SpanishDeviceSelector spanish;
    static constexpr int width = 560, height = 420;
};

/** The "Audio / ASIO" window, with the guard that keeps a failed choice from leaving the
    page silently without sound. */
class Settings : public ToolWindow
{
public:
    Settings (juce::AudioDeviceManager& manager, std::function<void (const juce::String&)> report)
        : Settings (new AudioSettingsContent (manager), manager, std::move (report))
    {
    }

private:
    Settings (AudioSettingsContent* content, juce::AudioDeviceManager& manager,
              std::function<void (const juce::String&)> report)
        : ToolWindow ("Audio / ASIO", content), fallback (manager, content->selector, std::move (report))
    {
    }

    AudioDeviceFallback fallback;
};
} // namespace

void PlayPage::openCymbals()
{
    if (reopen (cymbalWindow))
        return;

    auto* panel = new CymbalPanel (engineControl, [this] { saveMixerSettings(); });
    panel->onChokeChange = [this] { saveAudioSettings(); };
    cymbalWindow = std::make_unique<ToolWindow> ("Respuesta de platillos", panel);
}

void PlayPage::openFX()
{
    if (reopen (effectsWindow))
        return;

    effectsWindow = std::make_unique<ToolWindow> ("Efectos DSP", new FXPanel (engineControl, [this] { saveMixerSettings(); }),
                                                  [this] { saveMixerSettings(); });
}

void PlayPage::openMixer()
{
    if (reopen (mixerWindow))
        return;

    mixerWindow = std::make_unique<ToolWindow> ("Mezclador", new MixerPanel (engineControl, [this] { saveMixerSettings(); }),
                                                [this] { saveMixerSettings(); });
}

void PlayPage::openAudioSettings()
{
    // Without a device (a JACK server that stopped, say) the lists are looked at again, so
    // that a server started since shows its outputs.
    auto& devices = engineControl.getDeviceManager();
    if (devices.getCurrentAudioDevice() == nullptr)
        if (auto* type = devices.getCurrentDeviceTypeObject())
        {
            type->scanForDevices();
            devices.sendChangeMessage();
        }

    if (reopen (audioWindow))
        return;

    audioWindow = std::make_unique<Settings> (engineControl.getDeviceManager(),
                                              [this] (const juce::String& text)
                                              { statusLine.setText (text, juce::dontSendNotification); });
}

void PlayPage::deleteMixWindows()
{
    effectsWindow.reset();
    mixerWindow.reset();
}
