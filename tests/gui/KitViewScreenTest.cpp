#include "../midi/MidiTestSupport.h"
#include "app/StudioTabs.h"
#include "tests/support/MessagePump.h"
#include "theme/Theme.h"

#include "WindowInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// The kit picture on a real window: hits lit on the reference photo, the learn target in
// amber, then the classic view. With TISKALON_SCREENSHOTS set to a folder, the window's
// pictures are written there as PNG files to be looked at.
namespace
{
struct OnScreen
{
    OnScreen (int width, int height)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        tabs = std::make_unique<StudioTabs>();
        tabs->setSize (width, height);
        tabs->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        tabs->setVisible (true);
        playPage().stopTimer();
        playPage().closeMidiDevice();
        testsupport::pumpMessages (200);
    }
    ~OnScreen()
    {
        tabs = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    PlayPage& playPage() { return tabs->getPlayPage(); }

    void strike (int note, int velocity)
    {
        playPage().getSession().getMidiInputHandler().handleMessage (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity));
    }

    juce::Image snapshot() { return tabs->createComponentSnapshot (tabs->getLocalBounds(), true, 1.0f); }

    juce::Colour at (const juce::Image& image, PieceId id)
    {
        const auto area = playPage().getLayout().kitViewArea + playPage().getPosition();
        const auto& a = kitview::chipAnchors[id];
        return image.getPixelAt (area.getX() + (int) ((float) area.getWidth() * a.ax),
                                 area.getY() + (int) ((float) area.getHeight() * a.ay));
    }

    miditest::ScopedDataFolder data;
    studio::Theme theme;
    std::unique_ptr<StudioTabs> tabs;
};
} // namespace

TEST (KitViewScreen, HitsLightTheirPiecesAndTheLearnTargetIsAmber)
{
    for (const auto size : { juce::Point<int> (1120, 670), juce::Point<int> (1360, 780) })
    {
        OnScreen screen (size.x, size.y);
        const auto suffix = "-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png";
        auto& m = screen.playPage();
        ASSERT_TRUE (m.isReferenceViewShown());
        const auto idle = screen.snapshot();

        screen.strike (38, 127); // snare
        screen.strike (49, 110); // crash 1
        m.timerCallback();       // takes the hits
        m.getPieceSelector().setSelectedId (piece::ride + 1, juce::sendNotificationSync);
        m.getLearnButton().onClick(); // learning for the ride
        const auto lit = screen.snapshot();
        windowinput::keepScreenshot (lit, "kitview-reference-hits-learn" + suffix);

        // The glow is warm: less blue on the white snare head and the bronze crash.
        EXPECT_LT (screen.at (lit, piece::snare).getFloatBlue(), screen.at (idle, piece::snare).getFloatBlue() - 0.1f);
        EXPECT_LT (screen.at (lit, piece::crash1).getFloatBlue() - screen.at (lit, piece::crash1).getFloatRed(),
                   screen.at (idle, piece::crash1).getFloatBlue() - screen.at (idle, piece::crash1).getFloatRed());
        // The learn target moves towards amber.
        const auto towardsAmber = [] (juce::Colour c)
        {
            const juce::Colour amber (kitview::learnAmber);
            return std::abs (c.getFloatRed() - amber.getFloatRed()) +
                   std::abs (c.getFloatGreen() - amber.getFloatGreen()) +
                   std::abs (c.getFloatBlue() - amber.getFloatBlue());
        };
        EXPECT_LT (towardsAmber (screen.at (lit, piece::ride)), towardsAmber (screen.at (idle, piece::ride)) - 0.1f);
        EXPECT_EQ (screen.at (lit, piece::tom3), screen.at (idle, piece::tom3));

        m.getLearnButton().onClick(); // cancel
        m.getViewToggle().onClick();
        ASSERT_FALSE (m.isReferenceViewShown());
        screen.strike (36, 127); // kick
        m.timerCallback();
        windowinput::keepScreenshot (screen.snapshot(), "kitview-classic" + suffix);
        m.getViewToggle().onClick();
    }
}
