#include "engine/AudioEngine.h"
#include "app/AppDataFolder.h"
#include "app/FitContent.h"
#include "app/StudioTabs.h"
#include "tests/support/MessagePump.h"
#include "theme/Theme.h"

#include "WindowInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// The "Practicar" page on a real window, empty and after a take fed as engine events. With
// TISKALON_SCREENSHOTS set to a folder, the pictures are written there to be looked at.
namespace
{
struct ScopedPracticeData
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tiskalon-practice-page-" + juce::Uuid().toString(), "", false);
    ScopedPracticeData() { appdata::setAppDataFolderOverride (dir); }
    ~ScopedPracticeData()
    {
        appdata::setAppDataFolderOverride ({});
        dir.deleteRecursively();
    }
};

struct PracticeOnScreen
{
    PracticeOnScreen (int width, int height)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        content = std::make_unique<tiskalon_window::FitContent>();
        content->setSize (width, height);
        content->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        content->setVisible (true);
        tabs().showPlayTab (false);
        testsupport::pumpMessages (150);
    }
    ~PracticeOnScreen()
    {
        content = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    StudioTabs& tabs() { return content->getTabs(); }
    PracticePage& page() { return tabs().getPracticePage(); }
    juce::Image snapshot()
    {
        page().repaint();
        testsupport::pumpMessages (80);
        return content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
    }

    /** Bars of 4/4 at 120 BPM as the engine reports them: kick on 1 and 3 early, snare on 2
        and 4 late, hi-hat eighths; bars 2 and 3 of every 4 without the click. */
    void playTake (int bars)
    {
        const double rate = tabs().getPlayPage().getEngine().getSampleRate();
        const double beatFrames = rate * 0.5;
        juce::Random random (7);
        for (int b = 0; b <= bars * 4; ++b)
        {
            EngineEvent beat;
            beat.kind = EngineEvent::Kind::beat;
            beat.frame = 100000 + (std::int64_t) std::llround (b * beatFrames);
            beat.beat = b % 4;
            beat.beatsPerBar = 4;
            beat.bpm = 120.0f;
            beat.audible = (b / 4) % 4 < 2;
            page().handleEngineEvent (beat);
            if (b == bars * 4)
                break;
            const bool silent = ! beat.audible;
            const auto hit = [&] (int piece, double ms, int velocity) {
                EngineEvent e;
                e.kind = EngineEvent::Kind::hit;
                e.piece = piece;
                e.velocity = velocity;
                e.frame = beat.frame + (std::int64_t) std::llround (ms * rate / 1000.0);
                page().handleEngineEvent (e);
            };
            const double drift = silent ? -6.0 : 0.0; // rushing without the click
            hit (b % 2 == 0 ? 8 : 6, (b % 2 == 0 ? -8.0 : 12.0) + drift + random.nextFloat() * 6.0 - 3.0, 90 + random.nextInt (30));
            hit (2, drift + random.nextFloat() * 10.0 - 5.0, 70 + random.nextInt (20));
            hit (2, drift + random.nextFloat() * 10.0 - 5.0 + (beatFrames / rate) * 500.0, 60 + random.nextInt (20));
        }
    }

    studio::Theme theme;
    std::unique_ptr<tiskalon_window::FitContent> content;
};
} // namespace

TEST (PracticePageScreen, EmptyAndAfterATakeAtThreeSizes)
{
    ScopedPracticeData data;
    struct Size
    {
        int w, h;
    } sizes[] = { { 1120, 670 }, { 1360, 780 }, { 1003, 587 } };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (juce::String (s.w) + "x" + juce::String (s.h));
        PracticeOnScreen screen (s.w, s.h);
        const auto name = juce::String (s.w) + "x" + juce::String (s.h);
        windowinput::keepScreenshot (screen.snapshot(), "practice-empty-" + name + ".png");

        auto& page = screen.page();
        page.exercise.setSelectedId ((int) PracticePage::Exercise::clicIntermitente, juce::sendNotificationSync);
        page.startTake();
        EXPECT_EQ (page.startButton.getButtonText(), "Terminar");
        screen.playTake (16);
        const auto& take = page.getTake();
        ASSERT_EQ (take.getHits().size(), 16u * 4 * 3);
        EXPECT_NEAR (take.pieceFigures (8).meanMs, -8.0 - 3.0, 1.0); // half the kicks rush by 6 ms
        EXPECT_EQ (take.figures ([] (const practice::TimingHit& h) { return ! h.heard; }).hits, 16 * 3 * 2);
        windowinput::keepScreenshot (screen.snapshot(), "practice-take-" + name + ".png");

        page.finishTake();
        EXPECT_EQ (page.startButton.getButtonText(), "Empezar");
        // Another exercise chosen afterwards: the last take is still shown as it was played.
        page.exercise.setSelectedId ((int) PracticePage::Exercise::libre, juce::sendNotificationSync);
        EXPECT_NE (page.currentView().silent, nullptr);
        windowinput::keepScreenshot (screen.snapshot(), "practice-after-" + name + ".png");
        // Every control inside the page.
        for (auto* c : page.getChildren())
        {
            if (c->isVisible())
            {
                EXPECT_TRUE (page.getLocalBounds().contains (c->getBounds())) << c->getBounds().toString();
            }
        }
    }

    // The takes were kept: a new page reads them back.
    PracticeOnScreen again (1120, 670);
    again.page().flushHistory();
    EXPECT_EQ (again.page().getHistory().entries.size(), 3u);
    EXPECT_EQ (again.page().getHistory().entries.back().exercise, "Clic intermitente");
    ASSERT_TRUE (again.page().getHistory().entries.back().silent.has_value());
}

TEST (PracticePageScreen, DamagedHistoryIsKeptAsBakAndSaid)
{
    ScopedPracticeData data;
    const auto file = appdata::appDataFile (appdata::practiceHistoryFile);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("{\"takes\": [ {\"date\": ");
    PracticeOnScreen screen (1120, 670);
    EXPECT_TRUE (screen.page().getStatusText().contains ("historial"));
    EXPECT_EQ (file.getSiblingFile ("practice-history.json.bak").loadFileAsString(), "{\"takes\": [ {\"date\": ");
    EXPECT_TRUE (screen.page().getHistory().entries.empty());
}
