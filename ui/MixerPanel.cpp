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

PlayPage::MixerPanel::MixerPanel (MixModel& m, EngineControl& e, std::function<void()> changeCallback)
    : mix (m), engine (e), onChange (std::move (changeCallback))
{
    setOpaque (true);

    const auto setUp = [] (juce::Slider& slider, strip::Id id)
    {
        const auto& p = strip::parameter (id);
        slider.setRange (p.minimum, p.maximum, p.step);
    };

    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& s = strips[i];
        const auto id = (PieceId) i;
        const auto number = juce::String ((int) i);

        s.name.setText (juce::String::fromUTF8 (pieceTable[i].displayName), juce::dontSendNotification);
        s.name.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (s.name);

        s.pan.setName ("pan " + number);
        s.pan.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.pan.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 22);
        setUp (s.pan, strip::pan);
        s.pan.onValueChange = [this, i, id] { mix.set (id, strip::pan, (float) strips[i].pan.getValue()); };
        s.pan.onDragEnd = [this] { changed(); };
        addAndMakeVisible (s.pan);

        s.fader.setName ("gain " + number);
        s.fader.setSliderStyle (juce::Slider::LinearVertical);
        s.fader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 22);
        setUp (s.fader, strip::gain);
        s.fader.onValueChange = [this, i, id] { mix.set (id, strip::gain, (float) strips[i].fader.getValue()); };
        s.fader.onDragEnd = [this] { changed(); };
        addAndMakeVisible (s.fader);

        s.solo.setName ("solo " + number);
        s.solo.onClick = [this, i, id]
        {
            mix.set (id, strip::solo, strips[i].solo.getToggleState() ? 1.0f : 0.0f);
            changed();
        };
        addAndMakeVisible (s.solo);

        s.mute.setName ("mute " + number);
        s.mute.onClick = [this, i, id]
        {
            mix.set (id, strip::mute, strips[i].mute.getToggleState() ? 1.0f : 0.0f);
            changed();
        };
        addAndMakeVisible (s.mute);

        showStrip (i);
    }

    restoreButton.onClick = [this]
    {
        // Level, pan, mute and solo; the effects and cymbal values stay.
        mix.restoreLevels();
        changed();
    };
    addAndMakeVisible (restoreButton);

    mix.addListener (this);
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
    mix.removeListener (this);
    stopTimer();
}

void PlayPage::MixerPanel::mixChanged (PieceId piece)
{
    if (piece == piece::none)
    {
        for (size_t i = 0; i < strips.size(); ++i)
            showStrip (i);
    }
    else if (piece::isValid (piece))
    {
        showStrip ((size_t) piece);
    }
}

void PlayPage::MixerPanel::showStrip (size_t index)
{
    // A held control keeps what the hand gives it.
    auto& s = strips[index];
    const auto& values = mix.getStrip ((PieceId) index);

    if (! isHeld (s.fader))
        s.fader.setValue (values[strip::gain], juce::dontSendNotification);
    if (! isHeld (s.pan))
        s.pan.setValue (values[strip::pan], juce::dontSendNotification);

    s.solo.setToggleState (values.isOn (strip::solo), juce::dontSendNotification);
    s.mute.setToggleState (values.isOn (strip::mute), juce::dontSendNotification);
}

void PlayPage::MixerPanel::changed()
{
    if (onChange)
        onChange();
}

void PlayPage::MixerPanel::timerCallback()
{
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

        const float level = engine.getStripMeter ((PieceId) i);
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
