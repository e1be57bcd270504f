#include "../midi/MidiTestSupport.h"
#include "app/StudioTabs.h"
#include "tests/support/MessagePump.h"
#include "theme/Theme.h"
#include "ui/PadPanel.h"
#include "ui/practice/PracticePage.h"

#include "WindowInput.h"

#include <gtest/gtest.h>

// The module choice and the pad panel on a real window, at the sizes the page is laid out
// for and an odd one; with TISKALON_SCREENSHOTS set, the pictures are kept to be looked at.
namespace
{
struct PadScreen
{
    PadScreen (int width, int height)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        tabs = std::make_unique<StudioTabs>();
        tabs->setSize (width, height);
        tabs->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        tabs->setVisible (true);
        tabs->getPlayPage().stopTimer();
        tabs->getPlayPage().closeMidiDevice();
        testsupport::pumpMessages (200);
    }
    ~PadScreen()
    {
        tabs = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::Image snapshot() { return tabs->createComponentSnapshot (tabs->getLocalBounds(), true, 1.0f); }

    miditest::ScopedDataFolder data;
    studio::Theme theme;
    std::unique_ptr<StudioTabs> tabs;
};
} // namespace

TEST (PadPanelScreen, ModuleChoiceAndPadPanelAtEverySize)
{
    for (const auto& [w, h] : { std::pair { 1120, 670 }, std::pair { 1360, 780 }, std::pair { 1003, 641 } })
    {
        PadScreen screen (w, h);
        const auto suffix = "-" + juce::String (w) + "x" + juce::String (h) + ".png";
        auto& page = screen.tabs->getPlayPage();
        ASSERT_TRUE (page.getModuleSelector().isShowing());
        page.getModuleSelector().setSelectedId (2, juce::sendNotificationSync); // Roland TD
        testsupport::pumpMessages (50);
        windowinput::keepScreenshot (screen.snapshot(), "play-module" + suffix);

        page.getPadsButton().triggerClick();
        testsupport::pumpMessages (100);
        auto* panel = page.getPadPanel();
        ASSERT_NE (panel, nullptr);
        panel->selectPiece (piece::tom1);
        panel->slider (0).setValue (0.5, juce::sendNotificationSync);
        panel->crosstalkSource (piece::kick).setToggleState (true, juce::sendNotificationSync);
        testsupport::pumpMessages (50);
        auto* window = panel->getTopLevelComponent();
        windowinput::keepScreenshot (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f),
                                     "pads" + suffix);
    }
}

TEST (PadPanelScreen, ThePracticePageNamesTheZoneOfAPiecesLastHit)
{
    PadScreen screen (1120, 670);
    screen.tabs->showPlayTab (false);
    testsupport::pumpMessages (100);
    auto& page = screen.tabs->getPracticePage();
    page.startTake();
    const double rate = 48000.0;
    for (int b = 0; b < 8; ++b)
    {
        EngineEvent beat;
        beat.kind = EngineEvent::Kind::beat;
        beat.frame = 100000 + (std::int64_t) (b * rate * 0.5);
        beat.beat = b % 4;
        beat.beatsPerBar = 4;
        beat.bpm = 120.0f;
        beat.audible = true;
        page.handleEngineEvent (beat);
        EngineEvent hit;
        hit.kind = EngineEvent::Kind::hit;
        hit.piece = b % 2 == 0 ? piece::kick : piece::snare;
        hit.zone = b % 2 == 0 ? zone::main : zone::rim;
        hit.velocity = 100;
        hit.frame = beat.frame + 100;
        page.handleEngineEvent (hit);
    }
    page.repaint();
    testsupport::pumpMessages (100);
    windowinput::keepScreenshot (screen.snapshot(), "practice-zone-1120x670.png");
    page.finishTake();
}
