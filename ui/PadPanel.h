#pragma once

#include "midi/PadConditioner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace padpanel
{
/** The pad panel's rows and columns inside its bounds; everything shrinks with the panel. */
struct Layout
{
    juce::Rectangle<int> pieceSelector, resetPiece;
    std::array<juce::Rectangle<int>, 8> labels, sliders; // in the order of the slider table
    juce::Rectangle<int> curvePreview;
    juce::Rectangle<int> crosstalkCaption;
    std::array<juce::Rectangle<int>, 10> crosstalkSources; // by PieceId
    juce::Rectangle<int> guardLabel, guardSlider;
    juce::Rectangle<int> note;
};

Layout layOut (juce::Rectangle<int> bounds);

/** A slider's value written into the pad's settings, and read back. Index: the slider table. */
void setValue (PadSettings& pad, int index, double value) noexcept;
double valueOf (const PadSettings& pad, int index) noexcept;
} // namespace padpanel

/** The "Pads" window's content: for the piece chosen in its selector, the velocity curve and
    the range the pad really sends, the minimum velocity, the retrigger mask, the crosstalk
    window with the pieces it comes from, and the hi-hat guard for the whole kit. Every change
    hands the whole conditioning to onChange, which publishes and saves it with the map.
    Message thread only. */
class PadPanel : public juce::Component
{
public:
    static constexpr int defaultWidth = 720, defaultHeight = 440;

    PadPanel (const PadConditioning& initial, std::function<void (const PadConditioning&)> onChange);

    /** Shows these settings (after a module or a file changed them), without calling onChange. */
    void showConditioning (const PadConditioning& c);
    const PadConditioning& current() const noexcept { return conditioning; }
    PieceId selectedPiece() const noexcept;
    void selectPiece (PieceId id);

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Slider& slider (int index) { return sliders[(size_t) index]; }
    juce::ToggleButton& crosstalkSource (PieceId id) { return sources[(size_t) id]; }
    juce::Slider& guard() { return guardSlider; }

private:
    void showSelectedPiece();
    void conditioningChanged();

    PadConditioning conditioning;
    std::function<void (const PadConditioning&)> onChange;

    juce::ComboBox pieceSelector;
    juce::TextButton resetPiece { "Restablecer pieza" };
    std::array<juce::Label, 8> labels;
    std::array<juce::Slider, 8> sliders;
    juce::Label crosstalkCaption;
    std::array<juce::ToggleButton, 10> sources;
    juce::Label guardLabel;
    juce::Slider guardSlider;
    juce::Label note;
    juce::Rectangle<int> curveArea;

    JUCE_DECLARE_NON_COPYABLE (PadPanel)
};
