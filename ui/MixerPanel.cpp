#include "ui/MixerPanel.h"

#include "theme/Palette.h"
#include "ui/ControlCallbacks.h"

#include <algorithm>

namespace mixerpanel
{
Layout layOut (juce::Rectangle<int> bounds)
{
    Layout l;
    const auto inner = bounds.reduced (10);
    l.restore = inner.withLeft (inner.getRight() - 120).withHeight (30);

    const auto area = inner.withTrimmedTop (30 + 4).withTrimmedLeft (4).withTrimmedBottom (4);
    const int width = inner.getWidth() / piece::count;

    for (size_t i = 0; i < l.columns.size(); ++i)
    {
        auto column = juce::Rectangle<int> (area.getX() + (int) i * width, area.getY(), width, area.getHeight());
        column = column.withSizeKeepingCentre (std::max (0, width - 8), column.getHeight());

        auto& c = l.columns[i];
        c.name = column.removeFromTop (28);
        c.pan = column.removeFromTop (80);
        c.mute = column.removeFromBottom (28);
        c.solo = column.removeFromBottom (28);
        c.fader = column.withWidth (std::max (0, column.getWidth() - 12));
        c.meter = { c.fader.getRight() + 2, c.fader.getY(), 8, std::max (0, c.fader.getHeight() - 24) };
    }

    return l;
}

juce::Rectangle<float> meterBar (juce::Rectangle<int> meter, float level) noexcept
{
    const float shown = std::isfinite (level) ? std::clamp (level, 0.0f, 1.0f) : 0.0f;
    const auto m = meter.toFloat();
    return m.withTop (m.getBottom() - m.getHeight() * shown);
}

juce::Colour meterColour (float level) noexcept { return juce::Colour (level > 1.0f ? meterOver : meterGreen); }
} // namespace mixerpanel

namespace
{
bool isHeld (const juce::Slider& s)
{
    return s.isMouseButtonDown() || s.getThumbBeingDragged() >= 0;
}
} // namespace

PlayPage::MixerPanel::MixerPanel (EngineControl& e, std::function<void()> changeCallback)
    : mix (e.mix()), onChange (std::move (changeCallback))
{
    setOpaque (true);

    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& s = strips[i];
        auto& params = mix.channels[i];
        const auto number = juce::String ((int) i);

        s.name.setText (juce::String::fromUTF8 (pieceTable[i].displayName), juce::dontSendNotification);
        s.name.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (s.name);

        s.pan.setName ("pan " + number);
        s.pan.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.pan.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 22);
        s.pan.setRange (-1.0, 1.0, 0.01);
        s.pan.setValue (params.pan.load(), juce::dontSendNotification);
        s.pan.onValueChange = [this, i] { mix.channels[i].pan = (float) strips[i].pan.getValue(); };
        s.pan.onDragEnd = [this] { changed(); };
        addAndMakeVisible (s.pan);

        s.fader.setName ("gain " + number);
        s.fader.setSliderStyle (juce::Slider::LinearVertical);
        s.fader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 22);
        s.fader.setRange (0.0, 1.5, 0.01);
        s.fader.setValue (params.gain.load(), juce::dontSendNotification);
        s.fader.onValueChange = [this, i] { mix.channels[i].gain = (float) strips[i].fader.getValue(); };
        s.fader.onDragEnd = [this] { changed(); };
        addAndMakeVisible (s.fader);

        s.solo.setName ("solo " + number);
        s.solo.setToggleState (params.solo.load(), juce::dontSendNotification);
        s.solo.onClick = [this, i]
        {
            mix.channels[i].solo = strips[i].solo.getToggleState();
            changed();
        };
        addAndMakeVisible (s.solo);

        s.mute.setName ("mute " + number);
        s.mute.setToggleState (params.mute.load(), juce::dontSendNotification);
        s.mute.onClick = [this, i]
        {
            mix.channels[i].mute = strips[i].mute.getToggleState();
            changed();
        };
        addAndMakeVisible (s.mute);
    }

    restoreButton.onClick = [this] { restoreAll(); };
    addAndMakeVisible (restoreButton);

    setSize (defaultWidth, defaultHeight);
    startTimer (30);
}

void PlayPage::MixerPanel::visibilityChanged()
{
    if (isVisible())
        startTimer (30);
    else
        stopTimer();
}

PlayPage::MixerPanel::~MixerPanel()
{
    controlcallbacks::disconnect (*this); // a held slider's drag end must not store the mix now
    stopTimer();
}

void PlayPage::MixerPanel::restoreAll()
{
    // Level and pan go through the change handlers, so the engine gets exactly what the
    // controls show; the effects and cymbal values stay.
    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& s = strips[i];
        s.fader.setValue (1.0, juce::sendNotificationSync);
        s.pan.setValue (0.0, juce::sendNotificationSync);
        s.mute.setToggleState (false, juce::dontSendNotification);
        s.solo.setToggleState (false, juce::dontSendNotification);
        mix.channels[i].mute = false;
        mix.channels[i].solo = false;
    }

    changed();
}

void PlayPage::MixerPanel::changed()
{
    if (onChange)
        onChange();
}

void PlayPage::MixerPanel::timerCallback()
{
    for (size_t i = 0; i < strips.size(); ++i)
        if (! isHeld (strips[i].fader))
            strips[i].fader.setValue (mix.channels[i].gain.load(), juce::dontSendNotification);

    // Only the meters change here; repainting just them keeps the knobs and faders from
    // being drawn again at 33 Hz.
    for (const auto& column : mixerpanel::layOut (getLocalBounds()).columns)
        repaint (column.meter);
}

void PlayPage::MixerPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (studio::palette::windowBackground));

    const auto l = mixerpanel::layOut (getLocalBounds());

    for (size_t i = 0; i < l.columns.size(); ++i)
    {
        const auto meter = l.columns[i].meter;
        g.setColour (juce::Colour (mixerpanel::meterBackground));
        g.fillRect (meter);

        const float level = mix.channels[i].meter.load();
        g.setColour (mixerpanel::meterColour (level));
        g.fillRect (mixerpanel::meterBar (meter, level));
    }
}

void PlayPage::MixerPanel::resized()
{
    const auto l = mixerpanel::layOut (getLocalBounds());
    restoreButton.setBounds (l.restore);

    for (size_t i = 0; i < strips.size(); ++i)
    {
        const auto& c = l.columns[i];
        auto& s = strips[i];
        s.name.setBounds (c.name);
        s.pan.setBounds (c.pan);
        s.fader.setBounds (c.fader);
        s.solo.setBounds (c.solo);
        s.mute.setBounds (c.mute);
    }
}
