#include "ui/CymbalPanel.h"

#include "engine/SlotResponse.h"
#include "ui/ControlCallbacks.h"

#include <algorithm>

namespace cymbalpanel
{
Layout layOut (juce::Rectangle<int> bounds)
{
    Layout l;
    auto area = bounds.reduced (12);
    l.selector = area.removeFromTop (30);
    area.removeFromTop (12);

    for (size_t i = 0; i < l.sliders.size(); ++i)
    {
        auto row = area.removeFromTop (35);
        l.labels[i] = row.removeFromLeft (180);
        l.sliders[i] = row;
    }

    auto toggles = area.removeFromTop (30);
    l.normalize = toggles.removeFromLeft (245);
    l.overlap = toggles;

    // Further switches of the crash response get a row of their own here, 30 high, like
    // the row above; the window grows by that row.
    l.choke = area.removeFromTop (30).removeFromLeft (245);

    l.hitInfo = area.removeFromTop (30);
    auto buttons = area.removeFromTop (32);
    l.powerCrash = buttons.removeFromLeft (160);
    l.restore = buttons;
    return l;
}

juce::String hitInfoText (int lastVelocity, int hitCount)
{
    return "Velocity: " + juce::String (lastVelocity) + " / 127   Golpes: " + juce::String (hitCount);
}
} // namespace cymbalpanel

namespace
{
struct SliderSetUp
{
    const char* label;
    double min, max, step;
};

// In the order of the sliders: cyCurve, cyAttack, cySustain, cyHard.
constexpr std::array<SliderSetUp, 4> sliderSetUps { {
    { "Curva (menor = fuerte)", 0.35, 1.6, 0.01 },
    { "Ataque", 0.5, 1.5, 0.01 },
    { "Resonancia", 0.3, 1.2, 0.01 },
    { "Umbral hard", 44.0, 127.0, 1.0 },
} };
} // namespace

PlayPage::CymbalPanel::CymbalPanel (MixModel& m, EngineControl& e, std::function<void()> changeCallback)
    : mix (m), engine (&e), onChange (std::move (changeCallback))
{
    selector.addItem ("Crash 1", 1);
    selector.addItem ("Crash 2", 2);
    selector.setSelectedId (1, juce::dontSendNotification);
    selector.onChange = [this] { showSelectedCrash(); };
    addAndMakeVisible (selector);

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& setUp = sliderSetUps[i];
        labels[i].setText (setUp.label, juce::dontSendNotification);
        addAndMakeVisible (labels[i]);

        auto& s = sliders[i];
        s.setName (setUp.label);
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 65, 24);
        s.setRange (setUp.min, setUp.max, setUp.step);
        s.onValueChange = [this] { slidersChanged(); };
        addAndMakeVisible (s);
    }

    normalizeToggle.onClick = [this]
    {
        auto c = mix.getCymbal (selectedCrash());
        c.cyNormalize = normalizeToggle.getToggleState();
        mix.setCymbal (selectedCrash(), c);
        changed();
    };
    overlapToggle.onClick = [this]
    {
        auto c = mix.getCymbal (selectedCrash());
        c.cyOverlap = overlapToggle.getToggleState();
        mix.setCymbal (selectedCrash(), c);
        changed();
    };
    addAndMakeVisible (normalizeToggle);
    addAndMakeVisible (overlapToggle);

    chokeToggle.setToggleState (engine->isCymbalChoke(), juce::dontSendNotification);
    chokeToggle.setTooltip ("Agarrar el borde del platillo en el modulo lo silencia (aftertouch polifonico).");
    chokeToggle.onClick = [this]
    {
        engine->setCymbalChoke (chokeToggle.getToggleState());
        if (onChokeChange)
            onChokeChange();
    };
    addAndMakeVisible (chokeToggle);

    addAndMakeVisible (hitInfo);

    powerCrashButton.onClick = [this]
    {
        for (int c = 0; c < 2; ++c)
            mix.setCymbal (c, cymbal::powerCrash());
        changed();
    };
    restoreButton.onClick = [this]
    {
        mix.setCymbal (selectedCrash(), CymbalSettings {});
        changed();
    };
    addAndMakeVisible (powerCrashButton);
    addAndMakeVisible (restoreButton);

    mix.addListener (this);
    showSelectedCrash();
    timerCallback();
    setSize (defaultWidth, defaultHeight);
    startTimer (15);
}

void PlayPage::CymbalPanel::visibilityChanged()
{
    if (isVisible())
        startTimer (15);
    else
        stopTimer();
}

PlayPage::CymbalPanel::~CymbalPanel()
{
    controlcallbacks::disconnect (*this); // a held slider's drag end must not store the mix now
    mix.removeListener (this);
    stopTimer();
}

int PlayPage::CymbalPanel::selectedCrash() const noexcept
{
    return std::clamp (selector.getSelectedId() - 1, 0, 1);
}

void PlayPage::CymbalPanel::mixChanged (PieceId piece)
{
    if (piece == piece::none || piece == selectedCrash())
        showSelectedCrash();
}

void PlayPage::CymbalPanel::showSelectedCrash()
{
    const auto& c = mix.getCymbal (selectedCrash());
    sliders[0].setValue (c.cyCurve, juce::dontSendNotification);
    sliders[1].setValue (c.cyAttack, juce::dontSendNotification);
    sliders[2].setValue (c.cySustain, juce::dontSendNotification);
    sliders[3].setValue (c.cyHard, juce::dontSendNotification);
    normalizeToggle.setToggleState (c.cyNormalize, juce::dontSendNotification);
    overlapToggle.setToggleState (c.cyOverlap, juce::dontSendNotification);
}

void PlayPage::CymbalPanel::slidersChanged()
{
    // All four at once, so the crash always holds what the panel shows.
    auto c = mix.getCymbal (selectedCrash());
    c.cyCurve = (float) sliders[0].getValue();
    c.cyAttack = (float) sliders[1].getValue();
    c.cySustain = (float) sliders[2].getValue();
    c.cyHard = (int) sliders[3].getValue();
    mix.setCymbal (selectedCrash(), c);
    changed();
}

void PlayPage::CymbalPanel::changed()
{
    if (onChange)
        onChange();
}

void PlayPage::CymbalPanel::timerCallback()
{
    const auto hits = engine->getCymbalHits (selectedCrash());
    hitInfo.setText (cymbalpanel::hitInfoText (hits.lastVelocity, hits.hitCount), juce::dontSendNotification);
}

void PlayPage::CymbalPanel::resized()
{
    const auto l = cymbalpanel::layOut (getLocalBounds());
    selector.setBounds (l.selector);

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        labels[i].setBounds (l.labels[i]);
        sliders[i].setBounds (l.sliders[i]);
    }

    normalizeToggle.setBounds (l.normalize);
    overlapToggle.setBounds (l.overlap);
    chokeToggle.setBounds (l.choke);
    hitInfo.setBounds (l.hitInfo);
    powerCrashButton.setBounds (l.powerCrash);
    restoreButton.setBounds (l.restore);
}
