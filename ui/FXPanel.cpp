#include "ui/FXPanel.h"

#include "engine/Biquad.h"
#include "theme/Palette.h"
#include "ui/ControlCallbacks.h"

#include <algorithm>
#include <cmath>

namespace fxpanel
{
Layout layOut (juce::Rectangle<int> bounds)
{
    Layout l;
    const int graphHeight = std::min (110, bounds.getHeight());
    l.response = bounds.withTop (bounds.getBottom() - graphHeight).reduced (15);

    auto area = bounds.reduced (12);
    l.selector = area.removeFromTop (32);
    area.removeFromTop (12);

    auto toggles = area.removeFromTop (32);
    l.bypass = toggles.removeFromLeft (120);
    l.compress = toggles.removeFromLeft (140);
    l.limiter = toggles;

    for (size_t i = 0; i < l.sliders.size(); ++i)
    {
        auto row = area.removeFromTop (35);
        l.labels[i] = row.removeFromLeft (145);
        l.sliders[i] = row;
    }

    l.restore = area.removeFromTop (35);
    return l;
}

EqualiserSettings EqualiserSettings::of (const strip::Values& p) noexcept
{
    EqualiserSettings s;
    s.low = p[strip::low];
    s.lowHz = p[strip::lowHz];
    s.mid = p[strip::mid];
    s.midHz = p[strip::midHz];
    s.high = p[strip::high];
    s.highHz = p[strip::highHz];
    s.bypass = p.isOn (strip::bypass);
    return s;
}

double responseTopHz (double sampleRate) noexcept { return std::min (0.45 * sampleRate, 20000.0); }

std::vector<juce::Point<float>> responseCurve (const EqualiserSettings& eq, double sampleRate,
                                               juce::Rectangle<float> area)
{
    std::vector<juce::Point<float>> points;

    if (! (sampleRate > 0.0))
        return points;

    points.reserve ((size_t) responsePoints);
    const double top = responseTopHz (sampleRate);
    const double last = responsePoints - 1;

    for (int i = 0; i < responsePoints; ++i)
    {
        const double hz = 20.0 * std::pow (top / 20.0, i / last);
        const double db = eq.bypass ? 0.0
                                    : eq::equaliserGainDb (eq.low, eq.lowHz, eq.mid, eq.midHz, eq.high, eq.highHz,
                                                           hz, sampleRate);
        const double shown = std::clamp (db, -responseRangeDb, responseRangeDb);
        const double x = area.getX() + area.getWidth() * (i / last);
        const double y = area.getCentreY() - shown / responseRangeDb * area.getHeight() * 0.5;
        points.push_back ({ (float) x, (float) y });
    }

    return points;
}
} // namespace fxpanel

namespace
{
bool isHeld (const juce::Slider& s)
{
    return s.isMouseButtonDown() || s.getThumbBeingDragged() >= 0;
}
} // namespace

PlayPage::FXPanel::FXPanel (MixModel& m, EngineControl& e, std::function<void()> changeCallback)
    : mix (m), engine (&e), onChange (std::move (changeCallback))
{
    setOpaque (true);

    for (int p = 0; p < piece::count; ++p)
        selector.addItem (juce::String::fromUTF8 (pieceTable[p].displayName), p + 1);

    selector.onChange = [this] { showSelectedPiece(); };
    selector.setSelectedId (1, juce::sendNotificationAsync);
    addAndMakeVisible (selector);

    bypassToggle.onClick = [this]
    {
        mix.set (selectedPiece(), strip::bypass, bypassToggle.getToggleState() ? 1.0f : 0.0f);
        changed();
    };
    compressToggle.onClick = [this]
    {
        mix.set (selectedPiece(), strip::compress, compressToggle.getToggleState() ? 1.0f : 0.0f);
        changed();
    };
    limiterToggle.onClick = [this]
    {
        mix.setLimiter (limiterToggle.getToggleState());
        changed();
    };
    addAndMakeVisible (bypassToggle);
    addAndMakeVisible (compressToggle);
    addAndMakeVisible (limiterToggle);

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& parameter = strip::parameter (strip::effectsRows[i]);
        labels[i].setText (parameter.label, juce::dontSendNotification);
        addAndMakeVisible (labels[i]);

        auto& s = sliders[i];
        s.setName (parameter.label);
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 75, 24);
        s.setRange (parameter.minimum, parameter.maximum, parameter.step);
        s.onValueChange = [this, i] { mix.set (selectedPiece(), strip::effectsRows[i], (float) sliders[i].getValue()); };
        s.onDragEnd = [this] { changed(); };
        addAndMakeVisible (s);
    }

    restoreButton.onClick = [this]
    {
        mix.restoreEffects (selectedPiece());
        changed();
    };
    addAndMakeVisible (restoreButton);

    mix.addListener (this);
    showSelectedPiece();
    setSize (defaultWidth, defaultHeight);
}

PlayPage::FXPanel::~FXPanel()
{
    controlcallbacks::disconnect (*this); // a held slider's drag end must not store the mix now
    mix.removeListener (this);
}

PieceId PlayPage::FXPanel::selectedPiece() const noexcept
{
    return pieceFromSelectorId (selector.getSelectedId());
}

void PlayPage::FXPanel::mixChanged (PieceId piece)
{
    if (piece == piece::none || piece == selectedPiece())
        showSelectedPiece();
}

void PlayPage::FXPanel::showSelectedPiece()
{
    const auto& values = mix.getStrip (selectedPiece());

    // A held slider keeps what the hand gives it.
    for (size_t i = 0; i < sliders.size(); ++i)
        if (! isHeld (sliders[i]))
            sliders[i].setValue (values[strip::effectsRows[i]], juce::dontSendNotification);

    bypassToggle.setToggleState (values.isOn (strip::bypass), juce::dontSendNotification);
    compressToggle.setToggleState (values.isOn (strip::compress), juce::dontSendNotification);
    limiterToggle.setToggleState (mix.isLimiterOn(), juce::dontSendNotification);
    repaintResponse();
}

void PlayPage::FXPanel::repaintResponse()
{
    repaint (fxpanel::layOut (getLocalBounds()).response);
}

void PlayPage::FXPanel::changed()
{
    if (onChange)
        onChange();
}

void PlayPage::FXPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (studio::palette::windowBackground));

    const auto area = fxpanel::layOut (getLocalBounds()).response;
    if (area.isEmpty())
        return;

    g.setColour (juce::Colour (studio::palette::listBackground));
    g.fillRect (area);

    const auto strip = area.toFloat();
    g.setColour (juce::Colour (0xFF808080));
    g.drawHorizontalLine (juce::roundToInt (strip.getCentreY()), strip.getX(), strip.getRight());

    const auto points = fxpanel::responseCurve (fxpanel::EqualiserSettings::of (mix.getStrip (selectedPiece())),
                                                engine->getSampleRate(), strip);
    if (points.empty())
        return;

    juce::Path curve;
    curve.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
        curve.lineTo (points[i]);

    g.setColour (juce::Colour (studio::palette::gold));
    g.strokePath (curve, juce::PathStrokeType (1.0f));
}

void PlayPage::FXPanel::resized()
{
    const auto l = fxpanel::layOut (getLocalBounds());
    selector.setBounds (l.selector);
    bypassToggle.setBounds (l.bypass);
    compressToggle.setBounds (l.compress);
    limiterToggle.setBounds (l.limiter);

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        labels[i].setBounds (l.labels[i]);
        sliders[i].setBounds (l.sliders[i]);
    }

    restoreButton.setBounds (l.restore);
}
