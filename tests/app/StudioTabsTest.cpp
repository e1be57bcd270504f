#include "app/StudioTabs.h"
#include "RectanglePrinter.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

struct LayoutCase
{
    int width, height;
    R tabStrip, audio, refresh, chip, label, selector;
    int blockWidth;
};

// Worked by hand from the top-bar rules.
const LayoutCase layoutCases[] = {
    // Design width: block 1120 / 3 = 373, strip centred at (1120 - 196) / 2.
    {1120,
     670,
     {462, 8, 196, 34},
     {990, 8, 118, 34},
     {951, 8, 34, 34},
     {735, 8, 211, 34},
     {743, 8, 54, 34},
     {797, 8, 149, 34},
     373},
    // Wide: the block stops at 390, the strip stays centred.
    {1600,
     670,
     {702, 8, 196, 34},
     {1470, 8, 118, 34},
     {1431, 8, 34, 34},
     {1198, 8, 228, 34},
     {1206, 8, 54, 34},
     {1260, 8, 166, 34},
     390},
    // 900: the block is at its 300 minimum, the strip still centred.
    {900,
     670,
     {352, 8, 196, 34},
     {770, 8, 118, 34},
     {731, 8, 34, 34},
     {588, 8, 138, 34},
     {596, 8, 54, 34},
     {650, 8, 76, 34},
     300},
    // 800: centring would come within 7 px of the block, so the strip keeps 7 px to it.
    {800,
     670,
     {285, 8, 196, 34},
     {670, 8, 118, 34},
     {631, 8, 34, 34},
     {488, 8, 138, 34},
     {496, 8, 54, 34},
     {550, 8, 76, 34},
     300},
    // 600: no room to centre; the strip is pushed right of the brand.
    {600,
     670,
     {241, 8, 196, 34},
     {470, 8, 118, 34},
     {431, 8, 34, 34},
     {288, 8, 138, 34},
     {296, 8, 54, 34},
     {350, 8, 76, 34},
     300},
    // 200: the brand takes the whole inner width; the block is empty.
    {200,
     670,
     {191, 8, 196, 34},
     {188, 8, 0, 34},
     {188, 8, 0, 34},
     {188, 8, 0, 34},
     {188, 8, 0, 34},
     {188, 8, 0, 34},
     0},
    // A low component: the header shrinks to the height, rows to height - 16.
    {1120,
     30,
     {462, 8, 196, 14},
     {990, 8, 118, 14},
     {971, 8, 14, 14},
     {735, 8, 231, 14},
     {743, 8, 54, 14},
     {797, 8, 169, 14},
     373},
};
} // namespace

TEST (StudioTabs, TopBarLayoutTable)
{
    for (const auto& c : layoutCases)
    {
        const auto l = TopBarLayout::compute (c.width, c.height);
        const int header = juce::jmin (c.height, 50);
        const int row = juce::jmax (header - 16, 0);
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));

        EXPECT_EQ (l.header, R (0, 0, c.width, header));
        EXPECT_EQ (l.page, R (0, header, c.width, c.height - header));
        EXPECT_EQ (l.brand, R (12, 8, juce::jmin (c.width - 24, 226), row));
        EXPECT_EQ (l.rightBlockWidth, c.blockWidth);
        EXPECT_EQ (l.tabStrip, c.tabStrip);
        EXPECT_EQ (l.audioButton, c.audio);
        EXPECT_EQ (l.midiRefreshButton, c.refresh);
        EXPECT_EQ (l.midiChip, c.chip);
        EXPECT_EQ (l.midiLabel, c.label);
        EXPECT_EQ (l.midiDeviceSelector, c.selector);
        EXPECT_EQ (l.playTab, R (c.tabStrip.getX () + 4, 11, 93, juce::jmax (row - 6, 0)));
        EXPECT_EQ (l.practiceTab, R (c.tabStrip.getX () + 99, 11, 93, juce::jmax (row - 6, 0)));

        // The block ends 12 px from the right edge whenever it has width.
        if (c.blockWidth > 0)
        {
            EXPECT_EQ (l.audioButton.getRight (), c.width - 12);
        }
    }
}

TEST (StudioTabs, DegenerateSizesGiveEmptyAreas)
{
    const auto l = TopBarLayout::compute (0, 0);
    for (const auto& r : {l.brand, l.audioButton, l.midiRefreshButton, l.midiChip, l.midiLabel, l.midiDeviceSelector,
                          l.playTab, l.practiceTab})
        EXPECT_TRUE (r.isEmpty ()) << r.toString ();
    EXPECT_EQ (l.page, R (0, 0, 0, 0));
}

TEST (StudioTabs, PlacesItsChildrenByTheLayout)
{
    StudioTabs tabs;
    for (const auto& c : layoutCases)
    {
        tabs.setSize (c.width, c.height);
        const auto l = TopBarLayout::compute (c.width, c.height);
        auto& playPage = tabs.getPlayPage ();
        SCOPED_TRACE (c.width);

        EXPECT_EQ (playPage.getBounds (), l.page);
        EXPECT_EQ (tabs.getPracticePage ().getBounds (), l.page);
        EXPECT_EQ (tabs.getPlayTabButton ().getBounds (), l.playTab);
        EXPECT_EQ (tabs.getPracticeTabButton ().getBounds (), l.practiceTab);
        EXPECT_EQ (playPage.getAudioButton ().getBounds (), c.audio);
        EXPECT_EQ (playPage.getMidiRefreshButton ().getBounds (), c.refresh);
        EXPECT_EQ (playPage.getMidiLabel ().getBounds (), c.label);
        EXPECT_EQ (playPage.getMidiDeviceSelector ().getBounds (), c.selector);
        EXPECT_EQ (tabs.getBrandArea (), l.brand);
        EXPECT_EQ (tabs.getTabStripArea (), c.tabStrip);
        EXPECT_EQ (tabs.getMidiChipArea (), c.chip);
    }
}

TEST (StudioTabs, ChildOrderAndTopBarControls)
{
    StudioTabs tabs;
    auto& playPage = tabs.getPlayPage ();

    EXPECT_EQ (tabs.getWidth (), 1120);
    EXPECT_EQ (tabs.getHeight (), 660);
    EXPECT_TRUE (tabs.hasLogo ());

    const juce::Component* expected[] = {&playPage,
                                         &tabs.getPracticePage (),
                                         &tabs.getPlayTabButton (),
                                         &tabs.getPracticeTabButton (),
                                         &playPage.getAudioButton (),
                                         &playPage.getMidiRefreshButton (),
                                         &playPage.getMidiLabel (),
                                         &playPage.getMidiDeviceSelector ()};
    ASSERT_EQ (tabs.getNumChildComponents (), (int)std::size (expected));
    for (int i = 0; i < (int)std::size (expected); ++i)
    {
        EXPECT_EQ (tabs.getChildComponent (i), expected[i]) << i;
        EXPECT_EQ (expected[i]->getParentComponent (), &tabs) << i;
    }

    EXPECT_EQ (tabs.getPlayTabButton ().getButtonText (), "Tocar");
    EXPECT_EQ (tabs.getPracticeTabButton ().getButtonText (), "Practicar");
    EXPECT_EQ ((int)tabs.getPlayTabButton ().getProperties ()["studioStyle"], 2);
    EXPECT_EQ ((int)tabs.getPracticeTabButton ().getProperties ()["studioStyle"], 2);
}

namespace
{
void expectTab (const juce::TextButton& button, bool active)
{
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB (), active ? 0xFF3B3B3Eu : 0x00000000u)
        << button.getButtonText ();
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB (), active ? 0xFFF2F2F3u : 0xFFBCBCC2u)
        << button.getButtonText ();
}
} // namespace

TEST (StudioTabs, ShowPlayTabSwitchesPagesAndTabColours)
{
    StudioTabs tabs;
    auto& playPage = tabs.getPlayPage ();

    // Start: the play tab is active.
    EXPECT_TRUE (tabs.isPlayTabActive ());
    EXPECT_TRUE (playPage.isVisible ());
    EXPECT_FALSE (tabs.getPracticePage ().isVisible ());
    expectTab (tabs.getPlayTabButton (), true);
    expectTab (tabs.getPracticeTabButton (), false);

    // The tab buttons drive the switch.
    tabs.getPracticeTabButton ().onClick ();
    EXPECT_FALSE (tabs.isPlayTabActive ());
    EXPECT_FALSE (playPage.isVisible ());
    EXPECT_TRUE (tabs.getPracticePage ().isVisible ());
    expectTab (tabs.getPlayTabButton (), false);
    expectTab (tabs.getPracticeTabButton (), true);

    // The top-bar controls stay visible on both pages.
    EXPECT_TRUE (playPage.getAudioButton ().isVisible ());
    EXPECT_TRUE (playPage.getMidiDeviceSelector ().isVisible ());

    tabs.getPlayTabButton ().onClick ();
    EXPECT_TRUE (tabs.isPlayTabActive ());
    EXPECT_TRUE (playPage.isVisible ());
    EXPECT_FALSE (tabs.getPracticePage ().isVisible ());
    expectTab (tabs.getPlayTabButton (), true);
    expectTab (tabs.getPracticeTabButton (), false);
}

TEST (StudioTabs, LeavingThePlayTabClearsTheKitViewHover)
{
    StudioTabs tabs;
    auto& playPage = tabs.getPlayPage ();

    playPage.setHoveredPiece (piece::snare);
    tabs.showPlayTab (true); // staying on the play page keeps it
    EXPECT_EQ (playPage.getHoveredPiece (), piece::snare);

    tabs.showPlayTab (false);
    EXPECT_EQ (playPage.getHoveredPiece (), piece::none);

    // Only leaving the play page resets it, not a repeated switch to practice.
    playPage.setHoveredPiece (piece::kick);
    tabs.showPlayTab (false);
    EXPECT_EQ (playPage.getHoveredPiece (), piece::kick);
}
