#include "app/App.h"
#include "app/FitContent.h"
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

// A real main window on the X display the tests run under.
TEST (MainWindow, OpensCentredInTheWorkAreaWithItsContent)
{
    const auto* display = juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ();
    ASSERT_NE (display, nullptr) << "needs an X display";

    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        App::Window window;
        window.setVisible (true);

        EXPECT_EQ (window.getName (), "Tiskalon Studio");
        EXPECT_TRUE (window.isUsingNativeTitleBar ());
        EXPECT_TRUE (window.isResizable ());
        EXPECT_EQ (window.getBackgroundColour ().getARGB (), 0xFF1B1B1Du);
        ASSERT_NE (window.getPeer (), nullptr);

        // Inside the work area, at most 1360 x 780, within the limits it was given.
        const auto area = display->userArea;
        const auto bounds = window.getBounds ();
        EXPECT_TRUE (area.contains (bounds)) << bounds.toString () << " in " << area.toString ();
        EXPECT_LE (bounds.getWidth (), 1360);
        EXPECT_LE (bounds.getHeight (), 780);
        auto* constrainer = window.getConstrainer ();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_LE (constrainer->getMinimumWidth (), 850);
        EXPECT_LE (constrainer->getMinimumHeight (), 540);
        EXPECT_EQ (constrainer->getMaximumWidth (), 16384);

        // The content fills the client area and scales the tabs for it.
        auto* content = dynamic_cast<tiskalon_window::FitContent*> (window.getContentComponent ());
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getLocalBounds ().getWidth (), bounds.getWidth ());
        const double s = tiskalon_window::contentScale (content->getWidth (), content->getHeight ());
        EXPECT_FLOAT_EQ (content->getTabs ().getTransform ().mat00, (float)s);
        EXPECT_TRUE (content->getTabs ().isPlayTabActive ());

        // Shrinking below the design size scales the content down uniformly.
        window.setResizeLimits (200, 200, 16384, 16384);
        window.setSize (560, 335);
        EXPECT_EQ (content->getTabs ().getBounds (), juce::Rectangle<int> (0, 0, 1120, 670));
        EXPECT_FLOAT_EQ (content->getTabs ().getTransform ().mat00, 0.5f);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
