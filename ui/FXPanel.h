#pragma once

#include "core/StripParameters.h"
#include "engine/EngineControl.h"
#include "session/MixModel.h"
#include "ui/PlayPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace fxpanel
{
/** One row per strip parameter that has an effects-panel row. */
inline constexpr int sliderRows = strip::effectsRowCount;

/** Where the effects panel's controls go inside its bounds. */
struct Layout
{
    juce::Rectangle<int> selector;
    juce::Rectangle<int> bypass, compress, limiter;
    std::array<juce::Rectangle<int>, sliderRows> labels, sliders;
    juce::Rectangle<int> restore;
    juce::Rectangle<int> response; // the filled area of the response graph
};

Layout layOut (juce::Rectangle<int> bounds);

/** The three bands of one piece's equaliser, as the strip reads them. */
struct EqualiserSettings
{
    double low = 0, lowHz = 100, mid = 0, midHz = 2000, high = 0, highHz = 8000;
    bool bypass = false;

    static EqualiserSettings of (const strip::Values& p) noexcept;
};

inline constexpr int responsePoints = 300;
inline constexpr double responseRangeDb = 24.0;

/** The highest frequency of the graph at a sample rate: min (0.45 fs, 20 kHz). */
double responseTopHz (double sampleRate) noexcept;

/** The 300 points of the response curve in area: frequencies 20 Hz to responseTopHz on a
    logarithmic scale, placed evenly from left to right; the gain (0 dB throughout when
    bypassed) clamped to +-24 dB, +24 dB at the top of area and -24 dB at its bottom.
    Empty when the sample rate is not above 0. */
std::vector<juce::Point<float>> responseCurve (const EqualiserSettings& eq, double sampleRate,
                                               juce::Rectangle<float> area);
} // namespace fxpanel

/** The "Efectos DSP" window's content: equaliser, pitch, compressor, reverb send and
    bypass of the piece chosen in its selector, the master limiter switch, and the
    equaliser's frequency response. Its sliders are the strip parameters' effects rows.
    Control moves change the mix model at once; a drag stores the mix once, on release.
    It follows the model (the sound inspector edits pitch and reverb too). Message thread
    only. */
class PlayPage::FXPanel : public juce::Component, private MixModel::Listener
{
public:
    // The selector, the switches, one 35 px row per slider and the restore button above
    // the response graph: a parameter with an effects row makes the window taller.
    static constexpr int defaultWidth = 620, defaultHeight = 260 + 35 * fxpanel::sliderRows;

    /** engine: the device whose rate the response graph is drawn for. */
    FXPanel (MixModel& mix, EngineControl& engine, std::function<void()> onChange);
    ~FXPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void mixChanged (PieceId piece) override;
    PieceId selectedPiece() const noexcept;
    void showSelectedPiece();
    void repaintResponse();
    void changed();

    MixModel& mix;
    EngineControl* engine;
    std::function<void()> onChange;

    juce::ComboBox selector;
    juce::ToggleButton bypassToggle { strip::parameter (strip::bypass).label };
    juce::ToggleButton compressToggle { strip::parameter (strip::compress).label };
    juce::ToggleButton limiterToggle { "Limitador master" };
    std::array<juce::Label, fxpanel::sliderRows> labels;
    std::array<juce::Slider, fxpanel::sliderRows> sliders;
    juce::TextButton restoreButton { "Restaurar FX" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXPanel)
};
