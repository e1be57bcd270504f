#include "ui/MixerPanel.h"
#include "PanelTestSupport.h"
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "support/EngineTestAccess.h"

#include <gtest/gtest.h>

using namespace paneltest;

namespace
{
juce::Slider& fader (juce::Component& panel, int piece) { return slider (panel, "gain " + juce::String (piece)); }
juce::Slider& knob (juce::Component& panel, int piece) { return slider (panel, "pan " + juce::String (piece)); }

juce::Point<float> faderPoint (juce::Slider& s, float fraction)
{
    return { s.getWidth() * 0.5f, 10.0f + (s.getHeight() - 40.0f) * fraction };
}
} // namespace

TEST (MixerPanel, AFaderDragStoresOnceOnRelease)
{
    AudioEngine engine;
    EngineControl control (engine);
    int saves = 0;
    MixModel mixModel (control);
    PlayPage::MixerPanel panel (mixModel, control, [&] { ++saves; });
    auto& snare = fader (panel, piece::snare);

    drag (snare, { faderPoint (snare, 0.2f), faderPoint (snare, 0.5f), faderPoint (snare, 0.8f) }, false);
    // The engine follows the drag; nothing is stored before the release.
    EXPECT_EQ (saves, 0);
    EXPECT_FLOAT_EQ (EngineTestAccess (engine).channels[piece::snare].gain.load(), (float) snare.getValue());
    EXPECT_LT (snare.getValue(), 1.0);

    snare.mouseUp (mouseEvent (snare, faderPoint (snare, 0.8f), faderPoint (snare, 0.2f), true, false));
    EXPECT_EQ (saves, 1);

    auto& pan = knob (panel, piece::kick);
    drag (pan, { { 30.0f, 40.0f }, { 50.0f, 40.0f }, { 70.0f, 40.0f } });
    EXPECT_GT (EngineTestAccess (engine).channels[piece::kick].pan.load(), 0.0f);
    EXPECT_EQ (saves, 2);
}

TEST (MixerPanel, FadersFollowTheModelUnlessHeld)
{
    AudioEngine engine;
    EngineControl control (engine);
    MixModel mixModel (control);
    PlayPage::MixerPanel panel (mixModel, control, [] {});

    // The sound inspector changes a level: the fader shows it at once.
    mixModel.set (piece::ride, strip::gain, 0.4f);
    EXPECT_FLOAT_EQ ((float) fader (panel, piece::ride).getValue(), 0.4f);

    // A fader the user holds stays where the hand put it.
    auto& tom = fader (panel, piece::tom1);
    drag (tom, { faderPoint (tom, 0.5f) }, false);
    const double held = tom.getValue();
    mixModel.set (piece::tom1, strip::gain, 1.4f);
    EXPECT_DOUBLE_EQ (tom.getValue(), held);

    tom.mouseUp (mouseEvent (tom, faderPoint (tom, 0.5f), faderPoint (tom, 0.5f), true, false));
    mixModel.set (piece::tom1, strip::gain, 1.3f);
    EXPECT_FLOAT_EQ ((float) tom.getValue(), 1.3f);
}

TEST (MixerPanel, RestoreResetsLevelsPanMuteAndSoloOnly)
{
    AudioEngine engine;
    EngineControl control (engine);
    MixModel mixModel (control);
    auto mix = mixModel.getState();
    for (auto& c : mix.strips)
    {
        c[strip::gain] = 0.3f;
        c[strip::pan] = -0.7f;
        c[strip::mute] = 1.0f;
        c[strip::solo] = 1.0f;
        c[strip::low] = 5.0f;
        c[strip::reverb] = 0.6f;
        c[strip::compress] = 1.0f;
    }
    mix.cymbals[1].cyHard = 100;
    mix.limiter = false;
    mixModel.setState (mix);

    int saves = 0;
    PlayPage::MixerPanel panel (mixModel, control, [&] { ++saves; });
    EXPECT_TRUE (button (panel, "mute 3").getToggleState());

    click (button (panel, "Restaurar"));

    EXPECT_EQ (saves, 1);
    for (int p = 0; p < piece::count; ++p)
    {
        const auto& c = control.mix().channels[(size_t) p];
        EXPECT_FLOAT_EQ (c.gain.load(), 1.0f);
        EXPECT_FLOAT_EQ (c.pan.load(), 0.0f);
        EXPECT_FALSE (c.mute.load());
        EXPECT_FALSE (c.solo.load());
        EXPECT_FALSE (button (panel, "mute " + juce::String (p)).getToggleState());
        EXPECT_FALSE (button (panel, "solo " + juce::String (p)).getToggleState());
        EXPECT_FLOAT_EQ (c.low.load(), 5.0f);
        EXPECT_FLOAT_EQ (c.reverb.load(), 0.6f);
        EXPECT_TRUE (c.compress.load());
    }
    EXPECT_EQ (control.mix().cymbals[1].cyHard.load(), 100);
    EXPECT_FALSE (control.mix().limiter.load());
}

TEST (MixerPanel, MuteAndSoloWriteTheirPieceAndStore)
{
    AudioEngine engine;
    EngineControl control (engine);
    int saves = 0;
    MixModel mixModel (control);
    PlayPage::MixerPanel panel (mixModel, control, [&] { ++saves; });

    click (button (panel, "solo 6"));
    click (button (panel, "mute 8"));
    EXPECT_TRUE (control.mix().channels[piece::snare].solo.load());
    EXPECT_TRUE (control.mix().channels[piece::kick].mute.load());
    EXPECT_FALSE (control.mix().channels[piece::kick].solo.load());
    EXPECT_FALSE (control.mix().channels[piece::snare].mute.load());
    EXPECT_EQ (saves, 2);
}

TEST (MixerPanel, MeterBarsAtTheirThresholds)
{
    struct Case
    {
        float level;
        float litFraction; // of the meter's height, from the bottom
        juce::uint32 colour;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, mixerpanel::meterGreen }, { 0.5f, 0.5f, mixerpanel::meterGreen },
        { 1.0f, 1.0f, mixerpanel::meterGreen }, { 1.0001f, 1.0f, mixerpanel::meterOver },
        { 1.3f, 1.0f, mixerpanel::meterOver },  { -0.2f, 0.0f, mixerpanel::meterGreen },
    };

    AudioEngine engine;

    EngineControl control (engine);
    for (size_t i = 0; i < std::size (cases); ++i)
        EngineTestAccess (engine).channels[i].meter = cases[i].level;

    MixModel mixModel (control);
    PlayPage::MixerPanel panel (mixModel, control, [] {});
    const auto image = snapshot (panel);
    const auto layout = mixerpanel::layOut (panel.getLocalBounds());

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].level);
        const auto meter = layout.columns[i].meter;
        ASSERT_EQ (meter.getWidth(), 8);
        ASSERT_GT (meter.getHeight(), 100);
        const int x = meter.getCentreX();
        const int litTop = meter.getBottom() - juce::roundToInt (meter.getHeight() * cases[i].litFraction);

        // Two pixels inside the lit part carry the bar colour, two above it the meter's own.
        if (cases[i].litFraction > 0.0f)
        {
            EXPECT_EQ (image.getPixelAt (x, litTop + 2).getARGB(), cases[i].colour);
            EXPECT_EQ (image.getPixelAt (x, meter.getBottom() - 2).getARGB(), cases[i].colour);
        }
        if (litTop - 2 >= meter.getY())
        {
            EXPECT_EQ (image.getPixelAt (x, litTop - 2).getARGB(), mixerpanel::meterBackground);
        }
        // Right of the meter is the panel.
        EXPECT_NE (image.getPixelAt (meter.getRight() + 1, meter.getBottom() - 2).getARGB(), cases[i].colour);
    }
}

TEST (MixerPanel, LayoutPlacesTenColumnsWithTheirMeters)
{
    const auto l = mixerpanel::layOut ({ 0, 0, 940, 440 });
    EXPECT_EQ (l.restore, juce::Rectangle<int> (810, 10, 120, 30));

    for (size_t i = 0; i < l.columns.size(); ++i)
    {
        const auto& c = l.columns[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (c.name.getX(), 14 + 92 * (int) i + 4);
        EXPECT_EQ (c.name.getWidth(), 84);
        EXPECT_EQ (c.name.getY(), 44);
        EXPECT_EQ (c.fader.getWidth(), 72);
        EXPECT_EQ (c.meter.getX(), c.fader.getRight() + 2);
        EXPECT_LE (c.meter.getRight(), c.name.getRight());
        EXPECT_EQ (c.meter.getHeight(), c.fader.getHeight() - 24);
        EXPECT_EQ (c.mute.getBottom(), 426);
        EXPECT_EQ (c.solo.getBottom(), c.mute.getY());
        EXPECT_EQ (c.fader.getBottom(), c.solo.getY());
    }
}
