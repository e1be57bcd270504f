/*
 * Opens, closes and reopens the practice window to check that its close button only hides it and
 * the same object returns, then deletes it.
 */
#include "engine/AudioEngine.h"
#include "ui/PracticeWindow.h"

#include <gtest/gtest.h>

TEST (PracticeWindowGui, WindowIsReusedAfterClosing)
{
    AudioEngine engine;
    PracticeTransport transport { engine.player, engine.metronome };
    PracticeWindow practice { engine, transport, {} };
    practice.open();
    auto* window = practice.getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Tempo, loop y metronomo");
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getContentComponent(), &practice.getContent());

    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    practice.open();
    EXPECT_EQ (practice.getWindow(), window);
    EXPECT_TRUE (window->isVisible());

    practice.deleteWindow();
    EXPECT_EQ (practice.getWindow(), nullptr);
    // The content is still reachable after its window is gone, so it must not belong to the
    // window.
    EXPECT_EQ (practice.getContent().getNumChildComponents(), 13); // the controls stay
}
