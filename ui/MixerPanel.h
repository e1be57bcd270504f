#pragma once

#include "engine/EngineControl.h"
#include "session/MixModel.h"
#include "ui/PlayPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace mixerpanel
{
/** One column of the mixer: one piece's controls and its meter. */
struct Column
{
    juce::Rectangle<int> name, pan, fader, meter, solo, mute;
};

/** Where the mixer's controls go inside its bounds. */
struct Layout
{
    juce::Rectangle<int> restore;
    std::array<Column, piece::count> columns;
};

Layout layOut (juce::Rectangle<int> bounds);

inline constexpr juce::uint32 meterBackground = 0xFF303840;
inline constexpr juce::uint32 meterGreen = 0xFF3CB371;
inline constexpr juce::uint32 meterOver = 0xFFFFA500; // above full scale

/** The lit part of a meter for a level: from the bottom, level clamped to 0..1 of its
    height. */
juce::Rectangle<float> meterBar (juce::Rectangle<int> meter, float level) noexcept;
juce::Colour meterColour (float level) noexcept;
} // namespace mixerpanel

/** The "Mezclador" window's content: pan, level, solo and mute of the ten pieces with
    their meters. Moves go to the engine at once; a drag stores the mix once, on release.
    Message thread only. */
class PlayPage::MixerPanel : public juce::Component, private juce::Timer, private MixModel::Listener
{
public:
    static constexpr int defaultWidth = 940, defaultHeight = 440;

    /** engine: the meters' source. */
    MixerPanel (MixModel& mix, EngineControl& engine, std::function<void()> onChange);
    ~MixerPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** 30 ms: the meters are drawn again. */
    void timerCallback() override;
    /** The timer runs only while the window shows (its frame hides the content with it). */
    void visibilityChanged() override;

private:
    struct Strip
    {
        juce::Label name;
        juce::Slider pan, fader;
        juce::ToggleButton solo { strip::parameter (strip::solo).label }, mute { strip::parameter (strip::mute).label };
    };

    void mixChanged (PieceId piece) override;
    void showStrip (size_t index);
    void changed();

    MixModel& mix;
    EngineControl& engine;
    std::function<void()> onChange;

    std::array<Strip, piece::count> strips;
    juce::TextButton restoreButton { "Restaurar" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerPanel)
};
