#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "session/TransportModel.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "ui/TempoLoopWindow.h"

#include <gtest/gtest.h>

namespace
{
/** The tempo and loop window on a transport model, with "practice.xml" in a temporary folder, written by every save as the
    session writes it, and counted. */
struct TempoRig
{
    TempoRig()
    {
        folder.createDirectory();
        countSaves();
    }
    ~TempoRig() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-practice-" + juce::Uuid().toString());
    juce::File file = folder.getChildFile ("practice.xml");

    AudioEngine engine;

    EngineControl control { engine };
    TransportModel model { control };
    PlayAlongTransport transport { control, model };
    int saves = 0;
    TempoLoopWindow practice { model, transport };

    TempoRig (const TempoRig&) = delete;
    void countSaves()
    {
        model.onStore = [this]
        {
            ++saves;
            model.getSettings().save (file);
        };
    }
};
} // namespace

TEST (TempoLoopWindow, DefaultsAndRows)
{
    TempoRig rig;
    auto& p = rig.practice;

    EXPECT_TRUE (rig.model.getSettings() == PracticeSettings());
    EXPECT_EQ (p.countIn.getNumItems(), 5);
    EXPECT_EQ (p.countIn.getItemText (1), "3 segundos");
    EXPECT_EQ (p.countIn.getItemId (4), 11);
    EXPECT_EQ (p.bar.getItemText (3), "6/8 (6 pulsos)");
    EXPECT_EQ (p.speed.getTextFromValue (100.0), "100 % (tono variable)");
    EXPECT_EQ (p.loopLabel.getText(), "A: 0.00 B: 0.00");

    // Thirteen rows, 32 px apart, in a 460 x 436 content, "Tono fijo" beside the speed and
    // "Sin batería" (hidden until a song folder with drum stems is loaded) beside the loop.
    auto& content = p.getContent();
    ASSERT_EQ (content.getNumChildComponents(), 15);
    EXPECT_EQ (content.getChildComponent (0), &p.speed);
    EXPECT_EQ (content.getChildComponent (13), &p.keepPitchToggle);
    EXPECT_EQ (content.getChildComponent (14), &p.drumStemsToggle);
    EXPECT_FALSE (p.drumStemsToggle.isVisible());
    EXPECT_EQ (p.drumStemsToggle.getY(), p.loopToggle.getY());
    EXPECT_LT (p.loopToggle.getRight(), p.drumStemsToggle.getX());
    EXPECT_EQ (p.keepPitchToggle.getButtonText(), "Tono fijo");
    EXPECT_LT (p.speed.getRight(), p.keepPitchToggle.getX());
    EXPECT_EQ (p.keepPitchToggle.getY(), p.speed.getY());
    EXPECT_EQ (content.getChildComponent (12)->getBounds(), juce::Rectangle<int> (10, 394, 440, 28));
    EXPECT_EQ (content.getWidth(), 460);
    EXPECT_EQ (content.getHeight(), 436);
}

TEST (TempoLoopWindow, TonoFijoKeepsThePitchAndSaysSoOnTheSpeed)
{
    TempoRig rig;
    auto& p = rig.practice;
    EXPECT_FALSE (rig.control.getKeepPitch());

    p.keepPitchToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (rig.control.getKeepPitch());
    EXPECT_EQ (p.speed.getTextFromValue (75.0), "75 % (tono fijo)");
    EXPECT_TRUE (rig.model.getSettings().keepPitch);

    p.keepPitchToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (rig.control.getKeepPitch());
    EXPECT_EQ (p.speed.getTextFromValue (75.0), "75 % (tono variable)");

    // A stored "Tono fijo" comes back with its suffix, and reaches the player with the rest.
    PracticeSettings stored;
    stored.keepPitch = true;
    rig.model.applySettings (stored);
    EXPECT_TRUE (rig.control.getKeepPitch());
    EXPECT_EQ (p.speed.getTextFromValue (100.0), "100 % (tono fijo)");
}

TEST (TempoLoopWindow, StoredControlsRoundTripThroughTheFile)
{
    PracticeSettings written;
    {
        TempoRig rig;
        auto& p = rig.practice;
        auto& metronome = EngineTestAccess (rig.engine).metronome;

        p.speed.setValue (60.0, juce::sendNotificationSync); // typed: applies at once
        EXPECT_DOUBLE_EQ (rig.control.getSpeed(), 0.6);
        p.tempo.setValue (97.6, juce::sendNotificationSync); // the slider's step makes it 98
        EXPECT_EQ (metronome.bpm.load(), 98);
        p.clickVolume.setValue (0.8, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (metronome.metroVolume.load(), 0.8f);
        p.countIn.setSelectedId (6, juce::sendNotificationSync);
        p.bar.setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (metronome.beatsPerBar.load(), 2);
        p.bar.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (metronome.beatsPerBar.load(), 3);
        p.accentToggle.setToggleState (false, juce::sendNotificationSync);
        EXPECT_FALSE (metronome.accent.load());
        p.metroFollowToggle.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE (metronome.metroFollow.load());
        EXPECT_FALSE (p.metroToggle.isEnabled());
        EXPECT_EQ (rig.saves, 8);

        // The metronome switch and the loop are not stored.
        p.metroFollowToggle.setToggleState (false, juce::sendNotificationSync);
        p.metroToggle.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE (metronome.metroOn.load());
        p.loopToggle.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE (rig.model.isLoopSwitchOn());
        EXPECT_EQ (rig.saves, 9);

        written = rig.model.getSettings();
        const auto stored = PracticeSettings::read (rig.file);
        ASSERT_TRUE (stored.has_value());
        EXPECT_TRUE (*stored == written);
        EXPECT_EQ (stored->speed, 60.0);
        EXPECT_EQ (stored->bpm, 98.0);
        EXPECT_EQ (stored->count, 6);
        EXPECT_EQ (stored->signature, 3);

        // The next start reads it back into fresh controls and the engine.
        TempoRig next;
        next.model.applySettings (*stored);
        EXPECT_TRUE (next.model.getSettings() == written);
        EXPECT_DOUBLE_EQ (next.control.getSpeed(), 0.6);
        EXPECT_EQ (next.control.getBeatsPerBar(), 3);
        EXPECT_FALSE (next.control.isMetronomeOn());
        EXPECT_EQ (next.saves, 0); // reading stores nothing
    }
}

TEST (TempoLoopWindow, OddStoredValuesAreBroughtIntoTheControls)
{
    TempoRig rig;
    PracticeSettings odd;
    odd.speed = 7.0;    // below the range
    odd.bpm = 1000.0;   // above it
    odd.volume = 0.333; // off the step grid
    odd.count = 2;      // names no item
    odd.signature = 5;  // names no item
    odd.metroFollow = true;
    rig.model.applySettings (odd);

    const auto shown = rig.model.getSettings();
    EXPECT_EQ (shown.speed, 25.0);
    EXPECT_EQ (shown.bpm, 300.0);
    EXPECT_NEAR (shown.volume, 0.33, 1e-9);
    EXPECT_EQ (shown.count, 0);     // no count-in
    EXPECT_EQ (shown.signature, 0); // the metronome counts 2
    EXPECT_EQ (rig.control.getBeatsPerBar(), 2);
    EXPECT_DOUBLE_EQ (rig.control.getSpeed(), 0.25);
    EXPECT_FALSE (rig.practice.metroToggle.isEnabled());
}

TEST (TempoLoopWindow, TapTempoSetsAndStoresTheTempo)
{
    TempoRig rig;
    rig.practice.tap (1000.0);
    rig.practice.tap (1400.0); // 150 BPM
    testsupport::pumpUntil ([&] { return rig.control.getBpm() == 150; }, 5000);
    EXPECT_EQ (rig.practice.tempo.getValue(), 150.0);
    EXPECT_EQ (rig.control.getBpm(), 150);
    EXPECT_EQ (PracticeSettings::read (rig.file)->bpm, 150.0);
}
