#include "app/App.h"
#include "app/FitContent.h"
#include "support/MessagePump.h"
#include "tests/kits/KitFixtures.h"
#include "ui/PlayPage.h"
#include "WindowInput.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::uint32 blend (juce::uint32 over, float alpha, juce::uint32 under)
{
    return juce::Colour (under).overlaidWith (juce::Colour (over).withAlpha (alpha)).getARGB();
}

/** Colours within a step of rounding of each other, channel by channel. */
bool near (juce::uint32 a, juce::uint32 b)
{
    const juce::Colour x (a), y (b);
    return std::abs (x.getRed() - y.getRed()) <= 2 && std::abs (x.getGreen() - y.getGreen()) <= 2 &&
           std::abs (x.getBlue() - y.getBlue()) <= 2;
}
} // namespace

// The main window at the design size, a larger one and one that scales the page down:
// the cards, the panel group and the status strip sit where the layout says, in their colours.
TEST (PlayPageWindow, CardsAndStatusStripAtThreeSizes)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";

    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        App::Window window;
        window.setResizeLimits (200, 200, 16384, 16384);
        window.setVisible (true);
        auto* content = dynamic_cast<tiskalon_window::FitContent*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        auto& playPage = content->getTabs().getPlayPage();

        struct Size
        {
            int width, height;
        };
        for (const auto size : { Size { 1120, 670 }, Size { 1360, 780 }, Size { 980, 586 } })
        {
            ASSERT_TRUE (windowinput::resizeWindow (window, size.width, size.height));
            testsupport::pumpMessages (150);
            SCOPED_TRACE (testing::Message() << size.width << "x" << size.height);
            ASSERT_EQ (content->getWidth(), size.width);

            const auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
            windowinput::keepScreenshot (image, "play-" + juce::String (size.width) + "x" + juce::String (size.height)
                                                    + ".png");

            // Page coordinates to pixels of the window: the tabs put the page under the
            // 50 px top bar and shrink everything below the design size.
            const float s = std::min ({ size.width / 1120.0f, size.height / 670.0f, 1.0f });
            auto pixel = [&] (int x, int y)
            { return image.getPixelAt ((int) ((float) x * s), (int) ((float) (y + 50) * s)).getARGB(); };

            const auto& l = playPage.getLayout();
            EXPECT_EQ (playPage.getWidth(), (int) (size.width / s + 0.5f));
            ASSERT_FALSE (l.statusStrip.isEmpty());

            // Cards, in the margins inside them where no control sits.
            EXPECT_TRUE (near (pixel (l.kitCardArea.getX() + 5, l.kitCardArea.getCentreY()), 0xFF121214u));
            EXPECT_TRUE (near (pixel (l.inspector.area.getX() + 5, l.inspector.area.getCentreY()), 0xFF202022u));
            EXPECT_TRUE (near (pixel (l.transport.area.getX() + 4, l.transport.area.getCentreY()), 0xFF202022u));
            if (s == 1.0f) // its 2 px rim is too thin to sample once scaled
            {
                EXPECT_TRUE (near (pixel (l.panelGroupArea.getX() + 2, l.panelGroupArea.getCentreY()), 0xFF111113u));
            }
            // Between the cards, the page itself.
            EXPECT_TRUE (near (pixel (l.kitCardArea.getRight() + 6, l.kitCardArea.getCentreY()), 0xFF1B1B1Du));

            // The status strip: its rule 2 px above the row, then the translucent well to the bottom.
            EXPECT_TRUE (near (pixel (4, l.statusStrip.getY() - 2), 0xFF2B2B2Eu));
            const auto strip = blend (0xFF111113u, 0.78f, 0xFF1B1B1Du);
            EXPECT_TRUE (near (pixel (4, l.statusStrip.getCentreY()), strip));
            EXPECT_TRUE (near (pixel (4, playPage.getHeight() - 2), strip));
            EXPECT_TRUE (near (pixel (4, l.transport.area.getBottom() + 1), 0xFF1B1B1Du));
        }

        // MIDI learn and the MIDI view at the design size: the amber frame and rule, the log card.
        ASSERT_TRUE (windowinput::resizeWindow (window, 1120, 670));
        playPage.getMidiLogButton().onClick();
        playPage.setLearnActive (true);
        testsupport::pumpMessages (150);
        const auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
        windowinput::keepScreenshot (image, "play-learn-midi-1120x670.png");

        const auto& l = playPage.getLayout();
        auto pixel = [&] (int x, int y) { return image.getPixelAt (x, y + 50).getARGB(); };
        EXPECT_TRUE (near (pixel (l.kitCardArea.getX() + 1, l.kitCardArea.getCentreY()), 0xFFFFD65Au));
        EXPECT_TRUE (near (pixel (l.kitRule.getCentreX(), l.kitRule.getY()), 0xFFFFD65Au));
        ASSERT_FALSE (l.midiLogArea.isEmpty());
        EXPECT_TRUE (near (pixel (l.midiLogArea.getX() + 2, l.midiLogArea.getCentreY()), 0xFF111113u));
        EXPECT_TRUE (playPage.getMidiLog().isShowing());

        playPage.setLearnActive (false);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The kit row with a kit of several files a layer loaded: "Variaciones" beside the kit list,
// and the kit line and status line with the kit's count and memory, at three sizes.
TEST (PlayPageWindow, KitRowWithVariationsAtThreeSizes)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";

    kitfixtures::ScopedAppData data;
    kitfixtures::TempFolder t;
    for (const char* name : { "snare/medium/01.wav", "snare/medium/02.wav", "snare/medium/03.wav", "kick/hard/01.wav",
                              "kick/hard/02.wav", "hihat/soft/01.wav", "tom1/hard/01.wav", "crash1/hard/01.wav" })
        ASSERT_TRUE (kitfixtures::writeHit (t.get().getChildFile ("Kits/Estudio con variaciones").getChildFile (name), 48000));

    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        App::Window window;
        window.setResizeLimits (200, 200, 16384, 16384);
        window.setVisible (true);
        auto* content = dynamic_cast<tiskalon_window::FitContent*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        auto& playPage = content->getTabs().getPlayPage();
        playPage.loadKit (t.get().getChildFile ("Kits/Estudio con variaciones"));

        struct Size
        {
            int width, height;
        };
        for (const auto size : { Size { 1120, 670 }, Size { 1360, 780 }, Size { 1237, 711 } })
        {
            ASSERT_TRUE (windowinput::resizeWindow (window, size.width, size.height));
            testsupport::pumpMessages (150);
            SCOPED_TRACE (testing::Message() << size.width << "x" << size.height);
            EXPECT_TRUE (playPage.getVariationsSelector().isShowing());
            EXPECT_EQ (playPage.getKitLine().getText(), "8 samples cargados");
            const auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
            windowinput::keepScreenshot (image, "play-variations-" + juce::String (size.width) + "x"
                                                    + juce::String (size.height) + ".png");
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
