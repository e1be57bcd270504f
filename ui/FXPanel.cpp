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

EqualiserSettings EqualiserSettings::of (const ChannelParams& p) noexcept
{
    EqualiserSettings s;
    s.low = p.low.load();
    s.lowHz = p.lowHz.load();
    s.mid = p.mid.load();
    s.midHz = p.midHz.load();
    s.high = p.high.load();
    s.highHz = p.highHz.load();
    s.bypass = p.bypass.load();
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
struct RowSetUp
{
    const char* label;
    double min, max, step;
};

// In the order of the rows: low, lowHz, mid, midHz, high, highHz, pitch, threshold,
// ratio, reverb.
constexpr std::array<RowSetUp, fxpanel::sliderRows> rowSetUps { {
    { "Graves (dB)", -12.0, 12.0, 0.5 },
    { "Graves (Hz)", 40.0, 500.0, 1.0 },
    { "Medios (dB)", -12.0, 12.0, 0.5 },
    { "Medios (Hz)", 200.0, 6000.0, 1.0 },
    { "Agudos (dB)", -12.0, 12.0, 0.5 },
    { "Agudos (Hz)", 2000.0, 16000.0, 1.0 },
    { "Afinacion (st)", -12.0, 12.0, 0.5 },
    { "Threshold (dB)", -40.0, 0.0, 1.0 },
    { "Ratio", 1.0, 10.0, 0.1 },
    { "Reverb (0-1)", 0.0, 1.0, 0.01 },
} };

constexpr size_t pitchRow = 6, reverbRow = 9;

bool isHeld (const juce::Slider& s)
{
    return s.isMouseButtonDown() || s.getThumbBeingDragged() >= 0;
}
} // namespace

PlayPage::FXPanel::FXPanel (EngineControl& e, std::function<void()> changeCallback)
    : engine (&e), mix (e.mix()), onChange (std::move (changeCallback))
{
    setOpaque (true);

    for (int p = 0; p < piece::count; ++p)
        selector.addItem (juce::String::fromUTF8 (pieceTable[p].displayName), p + 1);

    selector.onChange = [this] { showSelectedPiece(); };
    selector.setSelectedId (1, juce::sendNotificationAsync);
    addAndMakeVisible (selector);

    bypassToggle.onClick = [this]
    {
        selectedPiece().bypass = bypassToggle.getToggleState();
        repaintResponse();
        changed();
    };
    compressToggle.onClick = [this]
    {
        selectedPiece().compress = compressToggle.getToggleState();
        changed();
    };
    limiterToggle.onClick = [this]
    {
        mix.limiter = limiterToggle.getToggleState();
        changed();
    };
    addAndMakeVisible (bypassToggle);
    addAndMakeVisible (compressToggle);
    addAndMakeVisible (limiterToggle);

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& setUp = rowSetUps[i];
        labels[i].setText (setUp.label, juce::dontSendNotification);
        addAndMakeVisible (labels[i]);

        auto& s = sliders[i];
        s.setName (setUp.label);
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 75, 24);
        s.setRange (setUp.min, setUp.max, setUp.step);
        s.onValueChange = [this, i]
        {
            rowParameter (i) = (float) sliders[i].getValue();
            repaintResponse();
        };
        s.onDragEnd = [this] { changed(); };
        addAndMakeVisible (s);
    }

    restoreButton.onClick = [this]
    {
        auto& p = selectedPiece();
        p.low = 0.0f;
        p.mid = 0.0f;
        p.high = 0.0f;
        p.lowHz = 100.0f;
        p.midHz = 2000.0f;
        p.highHz = 8000.0f;
        p.pitch = 0.0f;
        p.threshold = -18.0f;
        p.ratio = 3.0f;
        p.reverb = 0.0f;
        p.bypass = false;
        p.compress = false;
        showSelectedPiece();
        changed();
    };
    addAndMakeVisible (restoreButton);

    showSelectedPiece();
    setSize (defaultWidth, defaultHeight);
    startTimer (15);
}

void PlayPage::FXPanel::visibilityChanged()
{
    if (isVisible())
        startTimer (15);
    else
        stopTimer();
}

PlayPage::FXPanel::~FXPanel()
{
    controlcallbacks::disconnect (*this); // a held slider's drag end must not store the mix now
    stopTimer();
}

ChannelParams& PlayPage::FXPanel::selectedPiece() const noexcept
{
    return mix.channels[(size_t) pieceFromSelectorId (selector.getSelectedId())];
}

std::atomic<float>& PlayPage::FXPanel::rowParameter (size_t row) const noexcept
{
    auto& p = selectedPiece();
    std::atomic<float>* const rows[fxpanel::sliderRows] = { &p.low,   &p.lowHz,  &p.mid,   &p.midHz,     &p.high,
                                                             &p.highHz, &p.pitch, &p.threshold, &p.ratio, &p.reverb };
    return *rows[row];
}

void PlayPage::FXPanel::showSelectedPiece()
{
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i].setValue (rowParameter (i).load(), juce::dontSendNotification);

    const auto& p = selectedPiece();
    bypassToggle.setToggleState (p.bypass.load(), juce::dontSendNotification);
    compressToggle.setToggleState (p.compress.load(), juce::dontSendNotification);
    limiterToggle.setToggleState (mix.limiter.load(), juce::dontSendNotification);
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

void PlayPage::FXPanel::timerCallback()
{
    for (const auto row : { pitchRow, reverbRow })
        if (! isHeld (sliders[row]))
            sliders[row].setValue (rowParameter (row).load(), juce::dontSendNotification);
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

    const auto points = fxpanel::responseCurve (fxpanel::EqualiserSettings::of (selectedPiece()),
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
