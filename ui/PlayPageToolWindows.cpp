// The play page's tool windows: cymbals, effects, mixer and the audio device.
// Each is created on first use, hidden when closed and destroyed with the page; the mix
// windows also before a kit change or a preset, so that they never show stale values.

#include "ui/PlayPage.h"

#include "theme/Palette.h"
#include "ui/AudioDeviceFallback.h"
#include "ui/AudioDeviceNote.h"
#include "ui/CymbalPanel.h"
#include "ui/FXPanel.h"
#include "ui/MixerPanel.h"
#include "ui/SpanishDeviceSelector.h"
#include "ui/ToolWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <cmath>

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
    outputs as a stereo pair, no MIDI, advanced settings shown) at the window's 560 x 420,
    and under it which driver plays with the least latency here, the latency of the whole
    output path and, after a choice that did not open, why. The selector sizes its own
    height to what it shows, which changes with the driver, so both sit on a page of the
    window's size that grows only if they need more. */
class AudioSettingsContent : public juce::Component,
                             public ToolWindow::SizedContent,
                             private juce::ChangeListener
{
public:
    explicit AudioSettingsContent (juce::AudioDeviceManager& m)
        : selector (m, 0, 0, 1, 2, false, false, true, false), manager (m), spanish (selector, m)
    {
        addAndMakeVisible (selector);
        for (auto* label : { &advice, &latency, &failure })
        {
            label->setJustificationType (juce::Justification::topLeft);
            label->setFont (juce::Font (14.0f));
            label->setMinimumHorizontalScale (1.0f);
            addAndMakeVisible (label);
        }
        latency.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
        failure.setColour (juce::Label::textColourId, juce::Colour (studio::palette::red));
        advice.setText (audiodevicenote::driverAdvice(), juce::dontSendNotification);
        showLatency();
        manager.addChangeListener (this);
        selector.setBounds (0, 0, width, height);
        layOut();
    }

    ~AudioSettingsContent() override { manager.removeChangeListener (this); }

    /** Shows why the last choice did not open (empty: nothing to say). */
    void showFailure (const juce::String& text)
    {
        failure.setText (text, juce::dontSendNotification);
        playingAtFailure = playing();
        layOut();
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &selector)
            layOut();
    }

    juce::Point<int> ownSize() const override { return { width, std::max (height, notesBottom()) }; }

    juce::AudioDeviceSelectorComponent selector;

private:
    /** The device that plays, as type and name. */
    juce::String playing() const
    {
        auto* device = manager.getCurrentAudioDevice();
        return device == nullptr ? juce::String() : device->getTypeName() + "\n" + device->getName();
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Another device than the one a failed choice left playing puts the failure in
        // the past.
        if (failure.getText().isNotEmpty() && playing() != playingAtFailure)
            failure.setText ({}, juce::dontSendNotification);
        showLatency();
        layOut();
    }

    void showLatency()
    {
        auto* device = manager.getCurrentAudioDevice();
        latency.setText (device == nullptr ? juce::String ("Sin salida de audio")
                                           : audiodevicenote::latencyText (device->getCurrentSampleRate(),
                                                                            device->getCurrentBufferSizeSamples(),
                                                                            device->getOutputLatencyInSamples()),
                         juce::dontSendNotification);
    }

    static int textHeight (const juce::Label& label, int w)
    {
        if (label.getText().isEmpty())
            return 0;
        juce::AttributedString text (label.getText());
        text.setFont (label.getFont());
        text.setWordWrap (juce::AttributedString::WordWrap::byWord);
        juce::TextLayout layout;
        layout.createLayout (text, (float) w);
        return (int) std::ceil (layout.getHeight()) + 4;
    }

    int notesBottom() const { return failure.getBottom() + margin; }

    void layOut()
    {
        const int w = width - 2 * margin;
        int y = selector.getBottom() + margin;
        for (auto* label : { &latency, &advice, &failure })
        {
            const auto h = textHeight (*label, w - 10);
            label->setBounds (margin, y, w, h);
            y += h + (h > 0 ? 4 : 0);
        }
        if (getWidth() != ownSize().x || getHeight() != ownSize().y)
            setSize (ownSize().x, ownSize().y);
    }

    juce::AudioDeviceManager& manager;
    SpanishDeviceSelector spanish;
    juce::Label advice, latency, failure;
    juce::String playingAtFailure;
    static constexpr int width = 560, height = 420, margin = 12;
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
        fallback.onFailureExplained = [content] (const juce::String& text) { content->showFailure (text); };
    }

    AudioDeviceFallback fallback;
};
} // namespace

void PlayPage::openCymbals()
{
    if (reopen (cymbalWindow))
        return;

    auto* panel = new CymbalPanel (session.getMix(), engineControl, [this] { saveMixerSettings(); });
    panel->onChokeChange = [this] { saveAudioSettings(); };
    cymbalWindow = std::make_unique<ToolWindow> ("Respuesta de platillos", panel);
}

void PlayPage::openFX()
{
    if (reopen (effectsWindow))
        return;

    effectsWindow = std::make_unique<ToolWindow> ("Efectos DSP", new FXPanel (session.getMix(), engineControl, [this] { saveMixerSettings(); }),
                                                  [this] { saveMixerSettings(); });
}

void PlayPage::openMixer()
{
    if (reopen (mixerWindow))
        return;

    mixerWindow = std::make_unique<ToolWindow> ("Mezclador", new MixerPanel (session.getMix(), engineControl, [this] { saveMixerSettings(); }),
                                                [this] { saveMixerSettings(); });
}

void PlayPage::openAudioSettings()
{
    // Without a device (a JACK server that stopped, say) the lists are looked at again, so
    // that a server started since shows its outputs.
    auto& devices = session.getDeviceManager();
    if (devices.getCurrentAudioDevice() == nullptr)
        if (auto* type = devices.getCurrentDeviceTypeObject())
        {
            type->scanForDevices();
            devices.sendChangeMessage();
        }

    if (reopen (audioWindow))
        return;

    audioWindow = std::make_unique<Settings> (session.getDeviceManager(),
                                              [this] (const juce::String& text)
                                              { statusLine.setText (text, juce::dontSendNotification); });
}

void PlayPage::deleteMixWindows()
{
    effectsWindow.reset();
    mixerWindow.reset();
}
