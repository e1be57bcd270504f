#pragma once

#include "engine/EngineControl.h"
#include "ui/PlayPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace fxpanel
{
inline constexpr int sliderRows = 10;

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

    static EqualiserSettings of (const ChannelParams& p) noexcept;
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
    equaliser's frequency response. Slider moves go to the engine at once; a drag stores
    the mix once, on release. Message thread only. */
class PlayPage::FXPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int defaultWidth = 620, defaultHeight = 610;

    FXPanel (EngineControl& engine, std::function<void()> onChange);
    ~FXPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** 15 ms: pitch and reverb, which the sound inspector edits too. */
    void timerCallback() override;
    /** The timer runs only while the window shows (its frame hides the content with it). */
    void visibilityChanged() override;

private:
    ChannelParams& selectedPiece() const noexcept;
    std::atomic<float>& rowParameter (size_t row) const noexcept;
    void showSelectedPiece();
    void repaintResponse();
    void changed();

    EngineControl* engine;
    MixValues mix; // the engine's mix atomics
    std::function<void()> onChange;

    juce::ComboBox selector;
    juce::ToggleButton bypassToggle { "Bypass" };
    juce::ToggleButton compressToggle { "Compresor" };
    juce::ToggleButton limiterToggle { "Limitador master" };
    std::array<juce::Label, fxpanel::sliderRows> labels;
    std::array<juce::Slider, fxpanel::sliderRows> sliders;
    juce::TextButton restoreButton { "Restaurar FX" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXPanel)
};
