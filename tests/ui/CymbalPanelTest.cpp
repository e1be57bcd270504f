#include "ui/CymbalPanel.h"
#include "PanelTestSupport.h"
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace paneltest;

namespace
{
using Response = std::tuple<float, float, float, int, bool, bool>;

Response responseOf (const CymbalResponse& c)
{
    return { c.cyCurve.load(), c.cyAttack.load(), c.cySustain.load(), c.cyHard.load(), c.cyNormalize.load(),
             c.cyOverlap.load() };
}

Response shownBy (PlayPage::CymbalPanel& panel)
{
    return { (float) slider (panel, "Curva (menor = fuerte)").getValue(), (float) slider (panel, "Ataque").getValue(),
             (float) slider (panel, "Resonancia").getValue(), (int) slider (panel, "Umbral hard").getValue(),
             button (panel, "Equilibrar samples").getToggleState(),
             button (panel, "Conservar resonancia").getToggleState() };
}

const Response defaults { 0.65f, 1.1f, 1.0f, 75, true, true };
const Response powerCrash { 0.5f, 1.2f, 1.0f, 65, true, true };

juce::ComboBox& selector (juce::Component& panel)
{
    return *findChild<juce::ComboBox> (panel, [] (juce::ComboBox&) { return true; });
}
} // namespace

TEST (CymbalPanel, EveryStepOfASliderDragStoresTheMix)
{
    AudioEngine engine;
    EngineControl control (engine);
    std::vector<float> storedAttack;
    MixModel mixModel (control);
    PlayPage::CymbalPanel panel (mixModel, control, [&]
                                 { storedAttack.push_back (control.mix().cymbals[0].cyAttack.load()); });
    auto& attack = slider (panel, "Ataque");
    const float y = attack.getHeight() * 0.5f;

    drag (attack, { { 30.0f, y }, { 60.0f, y }, { 90.0f, y }, { 120.0f, y } });

    // One store per step, each holding the value shown at that step, rising with the drag.
    ASSERT_EQ (storedAttack.size(), 4u);
    for (size_t i = 1; i < storedAttack.size(); ++i)
        EXPECT_GT (storedAttack[i], storedAttack[i - 1]);
    EXPECT_FLOAT_EQ (storedAttack.back(), (float) attack.getValue());
    EXPECT_EQ (responseOf (control.mix().cymbals[1]), defaults);

    // The threshold is stored as a whole velocity.
    slider (panel, "Umbral hard").setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (control.mix().cymbals[0].cyHard.load(), 90);
    EXPECT_EQ (storedAttack.size(), 5u);
}

TEST (CymbalPanel, PowerCrashThenRestoreOnCrashTwo)
{
    AudioEngine engine;
    EngineControl control (engine);
    int saves = 0;
    MixModel mixModel (control);
    PlayPage::CymbalPanel panel (mixModel, control, [&] { ++saves; });

    selector (panel).setSelectedId (2, juce::sendNotificationSync);
    click (button (panel, "Power Crash"));
    EXPECT_EQ (responseOf (control.mix().cymbals[0]), powerCrash);
    EXPECT_EQ (responseOf (control.mix().cymbals[1]), powerCrash);
    EXPECT_EQ (shownBy (panel), powerCrash);

    click (button (panel, "Restaurar"));
    EXPECT_EQ (responseOf (control.mix().cymbals[0]), powerCrash);
    EXPECT_EQ (responseOf (control.mix().cymbals[1]), defaults);
    EXPECT_EQ (shownBy (panel), defaults);
    EXPECT_EQ (saves, 2);

    // The selector shows the crash it names, read from the engine.
    selector (panel).setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (shownBy (panel), powerCrash);
}

TEST (CymbalPanel, TheChokeSwitchHoldsForEveryCymbal)
{
    AudioEngine engine;
    EngineControl control (engine);
    int mixSaves = 0, audioSaves = 0;
    MixModel mixModel (control);
    PlayPage::CymbalPanel panel (mixModel, control, [&] { ++mixSaves; });
    panel.onChokeChange = [&] { ++audioSaves; };
    auto& toggle = button (panel, "Ahogar platillos");
    EXPECT_TRUE (toggle.getToggleState());

    click (toggle);
    EXPECT_FALSE (EngineControl (engine).isCymbalChoke());
    selector (panel).setSelectedId (2, juce::sendNotificationSync); // not per crash
    EXPECT_FALSE (toggle.getToggleState());
    click (toggle);
    EXPECT_TRUE (EngineControl (engine).isCymbalChoke());
    EXPECT_EQ (audioSaves, 2);
    EXPECT_EQ (mixSaves, 0);
}

TEST (CymbalPanel, TogglesAndHitInfoBelongToTheSelectedCrash)
{
    AudioEngine engine;
    EngineControl control (engine);
    int saves = 0;
    MixModel mixModel (control);
    PlayPage::CymbalPanel panel (mixModel, control, [&] { ++saves; });
    selector (panel).setSelectedId (2, juce::sendNotificationSync);

    click (button (panel, "Conservar resonancia"));
    click (button (panel, "Equilibrar samples"));
    EXPECT_FALSE (control.mix().cymbals[1].cyOverlap.load());
    EXPECT_FALSE (control.mix().cymbals[1].cyNormalize.load());
    EXPECT_TRUE (control.mix().cymbals[0].cyOverlap.load());
    EXPECT_TRUE (control.mix().cymbals[0].cyNormalize.load());
    EXPECT_EQ (saves, 2);

    control.mix().cymbals[0].lastVelocity = 33;
    control.mix().cymbals[0].hitCount = 4;
    control.mix().cymbals[1].lastVelocity = 87;
    control.mix().cymbals[1].hitCount = 12;
    panel.timerCallback();
    auto* info = findChild<juce::Label> (panel, [] (juce::Label& l) { return l.getText().startsWith ("Velocity"); });
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getText(), "Velocity: 87 / 127   Golpes: 12");
}
