#pragma once

#include "engine/EngineControl.h"
#include "session/MixModel.h"
#include "ui/PlayPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace cymbalpanel
{
/** Where the cymbal panel's controls go inside its bounds; every height and width shrinks
    to what is left when the panel is smaller. */
struct Layout
{
    juce::Rectangle<int> selector;
    std::array<juce::Rectangle<int>, 4> labels, sliders; // curve, attack, sustain, hard
    juce::Rectangle<int> normalize, overlap;
    juce::Rectangle<int> choke;
    juce::Rectangle<int> hitInfo;
    juce::Rectangle<int> powerCrash, restore;
};

Layout layOut (juce::Rectangle<int> bounds);

/** "Velocity: 87 / 127   Golpes: 12". */
juce::String hitInfoText (int lastVelocity, int hitCount);
} // namespace cymbalpanel

/** The "Respuesta de platillos" window's content: the velocity response of the crash chosen in
    its selector, edited in the mix model. Every change calls the change callback, so each
    step of a slider drag stores the mix. Message thread only. */
class PlayPage::CymbalPanel : public juce::Component, private juce::Timer, private MixModel::Listener
{
public:
    static constexpr int defaultWidth = 530, defaultHeight = 330;

    /** engine: the choke switch and the crashes' hit readings. */
    CymbalPanel (MixModel& mix, EngineControl& engine, std::function<void()> onChange);

    /** Called after "Ahogar platillos" changes, which is an audio setting, not part of the mix. */
    std::function<void()> onChokeChange;
    ~CymbalPanel() override;

    void resized() override;
    /** 15 ms: the selected crash's last velocity and hit count. */
    void timerCallback() override;
    /** The timer runs only while the window shows (its frame hides the content with it). */
    void visibilityChanged() override;

private:
    void mixChanged (PieceId piece) override;
    int selectedCrash() const noexcept;
    void showSelectedCrash();
    void slidersChanged();
    void changed();

    MixModel& mix;
    EngineControl* engine;
    std::function<void()> onChange;

    juce::ComboBox selector;
    std::array<juce::Label, 4> labels;
    std::array<juce::Slider, 4> sliders; // cyCurve, cyAttack, cySustain, cyHard
    juce::ToggleButton normalizeToggle { "Equilibrar samples" };
    juce::ToggleButton overlapToggle { "Conservar resonancia" };
    juce::ToggleButton chokeToggle { "Ahogar platillos" }; // engine-wide, stored in "audio-v4.xml"
    juce::Label hitInfo;
    juce::TextButton powerCrashButton { "Power Crash" };
    juce::TextButton restoreButton { "Restaurar" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CymbalPanel)
};
