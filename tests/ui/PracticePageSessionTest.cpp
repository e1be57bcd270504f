// The "Practicar" page on a session alone, with no play page: its tempo and metronome are
// the session's transport, which the tempo and loop window shows as well.

#include "../settings/SettingsTestSupport.h"
#include "core/SettingsWriter.h"
#include "engine/EngineControl.h"
#include "session/SessionCore.h"
#include "settings/PracticeSettings.h"
#include "support/MessagePump.h"
#include "ui/TempoLoopWindow.h"
#include "ui/practice/PracticePage.h"

#include <gtest/gtest.h>

namespace
{
struct PracticeOnSession
{
    PracticeOnSession() { session.loadPracticeSettings(); }

    settingstest::TempDataFolder data;
    SessionCore session;
    PracticePage page { session, data.file ("practice-history.json") };
    PlayAlongTransport playAlong { session.getEngineControl(), session.getTransport() };
    TempoLoopWindow window { session.getTransport(), playAlong };
};
} // namespace

TEST (PracticePageSession, TheTempoAndTheMetronomeAreTheSessionsOnBothPages)
{
    PracticeOnSession rig;
    auto& page = rig.page;
    auto& window = rig.window;
    auto& engine = rig.session.getEngineControl();

    // The page's "+" and "-" change the one tempo: the engine, the window, "practice.xml".
    page.tempoUp.onClick();
    page.tempoUp.onClick();
    page.tempoDown.onClick();
    EXPECT_EQ (engine.getBpm(), 121);
    EXPECT_EQ (window.tempo.getValue(), 121.0);
    EXPECT_EQ (page.tempoLabel.getText(), "121 BPM");
    settingswriter::flush();
    EXPECT_EQ (PracticeSettings::read (rig.data.file (appdata::practiceFile))->bpm, 121.0);

    // The window's slider, and the page follows.
    window.tempo.setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (page.tempoLabel.getText(), "90 BPM");

    // One metronome: switched on the page, shown in the window, and neither can switch it
    // while it follows Play.
    page.metronomeToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (engine.isMetronomeOn());
    EXPECT_TRUE (window.metroToggle.getToggleState());
    window.metroFollowToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (page.metronomeToggle.isEnabled());
    EXPECT_FALSE (window.metroToggle.isEnabled());
}
