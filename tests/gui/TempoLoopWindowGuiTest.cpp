/*
 * Opens the practice window, closes it through its close handler, reopens it and deletes it,
 * checking that one window object serves both openings and that the content outlives it. Each
 * object above the window is built from earlier ones, so the declaration order matters.
 */
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "session/TransportModel.h"
#include "ui/TempoLoopWindow.h"
#include "WindowInput.h"

#include <gtest/gtest.h>

TEST (TempoLoopWindowGui, WindowIsReusedAfterClosing)
{
    AudioEngine engine;
    EngineControl control { engine };
    TransportModel model { control };
    PlayAlongTransport transport { control, model };
    TempoLoopWindow practice { model, transport };
    practice.open();
    auto* window = practice.getWindow();

    // To look at: the speed row with "Tono fijo" off and on.
    windowinput::saveScreenshot (practice.getContent(), "practice-tono-variable.png", juce::Colours::black);
    // The synchronous notification runs the listeners before the call returns, so the next picture
    // already shows the result.
    practice.keepPitchToggle.setToggleState (true, juce::sendNotificationSync);
    windowinput::saveScreenshot (practice.getContent(), "practice-tono-fijo.png", juce::Colours::black);
    practice.keepPitchToggle.setToggleState (false, juce::sendNotificationSync);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Tempo, loop y metronomo");
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getContentComponent(), &practice.getContent());

    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    practice.open();
    EXPECT_EQ (practice.getWindow(), window);
    EXPECT_TRUE (window->isVisible());

    // From here getWindow is null, so the old pointer is not used again.
    practice.deleteWindow();
    EXPECT_EQ (practice.getWindow(), nullptr);
    EXPECT_EQ (practice.getContent().getNumChildComponents(), 15); // the controls stay ("Sin batería" among them, hidden)
}
