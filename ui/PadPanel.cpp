#include "ui/PadPanel.h"

#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
struct SliderSetUp
{
    const char* label;
    double min, max, step;
    const char* suffix;
};

// The rows of the panel, in the order of padpanel::setValue.
constexpr std::array<SliderSetUp, 8> sliderSetUps { {
    { "Curva (+: suaves más fuertes)", -1.0, 1.0, 0.05, "" },
    { "Golpe más suave que envía", 1.0, 126.0, 1.0, "" },
    { "Golpe más fuerte que envía", 2.0, 127.0, 1.0, "" },
    { "Velocidad mínima", 1.0, 127.0, 1.0, "" },
    { "Máscara de redisparo", 0.0, 100.0, 1.0, " ms" },
    { "… si más débil que", 0.0, 100.0, 1.0, " %" },
    { "Diafonía: ventana", 0.0, 50.0, 0.5, " ms" },
    { "… si más débil que", 0.0, 100.0, 1.0, " %" },
} };

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

namespace padpanel
{
Layout layOut (juce::Rectangle<int> bounds)
{
    Layout l;
    auto area = bounds.reduced (12);
    auto top = area.removeFromTop (28);
    l.pieceSelector = top.removeFromLeft (std::min (180, top.getWidth()));
    l.resetPiece = top.removeFromRight (std::min (150, top.getWidth()));
    area.removeFromTop (10);

    l.note = area.removeFromBottom (std::min (22, area.getHeight()));
    auto guardRow = area.removeFromBottom (std::min (32, area.getHeight()));
    l.guardLabel = guardRow.removeFromLeft (std::min (190, guardRow.getWidth()));
    l.guardSlider = guardRow.withWidth (std::min (guardRow.getWidth(), 300));

    // Right column: the curve as the pad plays it, then where its crosstalk comes from.
    auto right = area.removeFromRight (std::min (230, area.getWidth() / 3));
    area.removeFromRight (std::min (12, area.getWidth()));
    const int side = std::min (right.getWidth(), std::min (150, right.getHeight() / 2));
    l.curvePreview = right.removeFromTop (side).withSizeKeepingCentre (side, side);
    right.removeFromTop (std::min (10, right.getHeight()));
    l.crosstalkCaption = right.removeFromTop (std::min (22, right.getHeight()));
    const int rowH = std::min (24, right.getHeight() / 5);
    for (int i = 0; i < 10; ++i)
    {
        const int col = i % 2, row = i / 2;
        const int w = right.getWidth() / 2;
        l.crosstalkSources[(size_t) i] = { right.getX() + col * w, right.getY() + row * rowH, w, rowH };
    }

    const int sliderRow = std::min (34, area.getHeight() / 8);
    for (size_t i = 0; i < l.sliders.size(); ++i)
    {
        auto row = area.removeFromTop (sliderRow);
        l.labels[i] = row.removeFromLeft (std::min (190, row.getWidth() / 2));
        l.sliders[i] = row;
    }
    return l;
}

void setValue (PadSettings& pad, int index, double v) noexcept
{
    const int whole = (int) std::lround (v);
    switch (index)
    {
    case 0:
        pad.curve = (float) v;
        break;
    case 1:
        pad.low = whole;
        break;
    case 2:
        pad.high = whole;
        break;
    case 3:
        pad.minVelocity = whole;
        break;
    case 4:
        pad.maskMs = (float) v;
        break;
    case 5:
        pad.maskPercent = whole;
        break;
    case 6:
        pad.crosstalkMs = (float) v;
        break;
    case 7:
        pad.crosstalkPercent = whole;
        break;
    default:
        break;
    }
}

double valueOf (const PadSettings& pad, int index) noexcept
{
    switch (index)
    {
    case 0:
        return pad.curve;
    case 1:
        return pad.low;
    case 2:
        return pad.high;
    case 3:
        return pad.minVelocity;
    case 4:
        return pad.maskMs;
    case 5:
        return pad.maskPercent;
    case 6:
        return pad.crosstalkMs;
    case 7:
        return pad.crosstalkPercent;
    default:
        break;
    }
    return 0.0;
}
} // namespace padpanel

PadPanel::PadPanel (const PadConditioning& initial, std::function<void (const PadConditioning&)> changeCallback)
    : conditioning (initial), onChange (std::move (changeCallback))
{
    for (PieceId id = 0; id < piece::count; ++id)
        pieceSelector.addItem (utf8 (pieceTable[id].displayName), id + 1);
    pieceSelector.setSelectedId (piece::snare + 1, juce::dontSendNotification);
    pieceSelector.onChange = [this] { showSelectedPiece(); };
    addAndMakeVisible (pieceSelector);

    resetPiece.setTooltip (utf8 ("Devolver esta pieza a los valores que no cambian nada"));
    resetPiece.onClick = [this]
    {
        conditioning.pads[(size_t) selectedPiece()] = {};
        showSelectedPiece();
        conditioningChanged();
    };
    addAndMakeVisible (resetPiece);

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& setUp = sliderSetUps[i];
        labels[i].setText (utf8 (setUp.label), juce::dontSendNotification);
        addAndMakeVisible (labels[i]);
        auto& s = sliders[i];
        s.setName (utf8 (setUp.label));
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 24);
        s.setRange (setUp.min, setUp.max, setUp.step);
        s.setTextValueSuffix (setUp.suffix);
        s.onValueChange = [this, i]
        {
            padpanel::setValue (conditioning.pads[(size_t) selectedPiece()], (int) i, sliders[i].getValue());
            conditioningChanged();
        };
        addAndMakeVisible (s);
    }

    crosstalkCaption.setText (utf8 ("Diafonía desde:"), juce::dontSendNotification);
    addAndMakeVisible (crosstalkCaption);
    for (PieceId id = 0; id < piece::count; ++id)
    {
        auto& b = sources[(size_t) id];
        b.setButtonText (utf8 (pieceTable[id].displayName));
        b.onClick = [this, id]
        {
            auto& pad = conditioning.pads[(size_t) selectedPiece()];
            pad.crosstalkFrom = sources[(size_t) id].getToggleState() ? (pad.crosstalkFrom | (1u << id))
                                                                      : (pad.crosstalkFrom & ~(1u << id));
            conditioningChanged();
        };
        addAndMakeVisible (b);
    }

    guardLabel.setText ("Guarda de hi-hat", juce::dontSendNotification);
    guardLabel.setTooltip (utf8 ("Descarta el hi-hat abierto que sigue a un movimiento del pedal, y un segundo "
                                 "chick del pedal, dentro de este tiempo"));
    addAndMakeVisible (guardLabel);
    guardSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    guardSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 24);
    guardSlider.setRange (0.0, 100.0, 1.0);
    guardSlider.setTextValueSuffix (" ms");
    guardSlider.onValueChange = [this]
    {
        conditioning.hiHatGuardMs = (float) guardSlider.getValue();
        conditioningChanged();
    };
    addAndMakeVisible (guardSlider);

    note.setText (utf8 ("Los golpes descartados no suenan, no se graban ni cuentan; Ver MIDI los marca."),
                  juce::dontSendNotification);
    note.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
    addAndMakeVisible (note);

    setSize (defaultWidth, defaultHeight);
    showConditioning (conditioning);
}

PieceId PadPanel::selectedPiece() const noexcept
{
    return pieceFromSelectorId (pieceSelector.getSelectedId());
}

void PadPanel::selectPiece (PieceId id)
{
    pieceSelector.setSelectedId (id + 1, juce::sendNotificationSync);
}

void PadPanel::showConditioning (const PadConditioning& c)
{
    conditioning = c;
    showSelectedPiece();
    guardSlider.setValue (conditioning.hiHatGuardMs, juce::dontSendNotification);
}

void PadPanel::showSelectedPiece()
{
    const PieceId id = selectedPiece();
    const auto& pad = conditioning.pads[(size_t) id];
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i].setValue (padpanel::valueOf (pad, (int) i), juce::dontSendNotification);
    for (PieceId source = 0; source < piece::count; ++source)
    {
        auto& b = sources[(size_t) source];
        b.setToggleState ((pad.crosstalkFrom & (1u << source)) != 0, juce::dontSendNotification);
        b.setEnabled (source != id);
    }
    repaint (curveArea);
}

void PadPanel::conditioningChanged()
{
    conditioning.clamp();
    // The clamp may have moved the other end of the range: show what holds.
    const auto& pad = conditioning.pads[(size_t) selectedPiece()];
    sliders[1].setValue (pad.low, juce::dontSendNotification);
    sliders[2].setValue (pad.high, juce::dontSendNotification);
    repaint (curveArea);
    if (onChange)
        onChange (conditioning);
}

void PadPanel::resized()
{
    const auto l = padpanel::layOut (getLocalBounds());
    pieceSelector.setBounds (l.pieceSelector);
    resetPiece.setBounds (l.resetPiece);
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        labels[i].setBounds (l.labels[i]);
        sliders[i].setBounds (l.sliders[i]);
    }
    curveArea = l.curvePreview;
    crosstalkCaption.setBounds (l.crosstalkCaption);
    for (size_t i = 0; i < sources.size(); ++i)
        sources[i].setBounds (l.crosstalkSources[i]);
    guardLabel.setBounds (l.guardLabel);
    guardSlider.setBounds (l.guardSlider);
    note.setBounds (l.note);
}

void PadPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (studio::palette::windowBackground));
    if (curveArea.isEmpty())
        return;

    // The velocity the pad sends (across) against what plays (up), with the minimum shaded.
    const auto r = curveArea.toFloat();
    g.setColour (juce::Colour (studio::palette::well));
    g.fillRoundedRectangle (r, 4.0f);
    const auto& pad = conditioning.pads[(size_t) selectedPiece()];
    const auto inner = r.reduced (6.0f);
    const float cut = inner.getWidth() * (float) (pad.minVelocity - 1) / 126.0f;
    g.setColour (juce::Colour (studio::palette::red).withAlpha (0.18f));
    g.fillRect (inner.withWidth (cut));
    juce::Path curve;
    for (int v = 1; v <= 127; ++v)
    {
        const float x = inner.getX() + inner.getWidth() * (float) (v - 1) / 126.0f;
        const float y = inner.getBottom() - inner.getHeight() * (float) (PadConditioner::shape (pad, v) - 1) / 126.0f;
        if (v == 1)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    g.setColour (juce::Colour (studio::palette::cyan));
    g.strokePath (curve, juce::PathStrokeType (2.0f));
}
