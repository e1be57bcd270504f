#include "ui/PlayPage.h"

#include "../midi/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// The kit picture on the play page: clicks select pieces, the toggle switches the view.
namespace
{
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             {},
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             p,
             now,
             1,
             false };
}

struct KitPage
{
    KitPage()
    {
        playPage = std::make_unique<PlayPage>();
        playPage->stopTimer();
        playPage->closeMidiDevice();
        playPage->setSize (1120, 670);
    }
    ~KitPage() { playPage = nullptr; }

    juce::Point<float> anchor (PieceId id) const
    {
        const auto a = playPage->getLayout().kitViewArea.toFloat();
        return { a.getX() + a.getWidth() * kitview::chipAnchors[id].ax,
                 a.getY() + a.getHeight() * kitview::chipAnchors[id].ay };
    }

    miditest::ScopedDataFolder data;
    std::unique_ptr<PlayPage> playPage;
};
} // namespace

TEST (PlayPageKitView, ClickOnEachPieceOfThePictureSelectsIt)
{
    KitPage page;
    auto& m = *page.playPage;
    ASSERT_TRUE (m.isReferenceViewShown());
    EXPECT_EQ (m.getViewToggle().getButtonText(), "Kit 3D");

    // From the last piece down, so that every click changes the selection.
    for (PieceId id = piece::count - 1; id >= 0; --id)
    {
        m.mouseDown (mouseAt (m, page.anchor (id)));
        EXPECT_EQ (m.getPieceSelector().getSelectedId(), id + 1) << "piece " << id;
    }

    // A chip selects its piece too; the backdrop and the page outside the picture nothing.
    const auto area = m.getLayout().kitViewArea;
    const auto kickChip = kitview::chipBounds (area, piece::kick, m.getSession().getMidiLearn().midiMap);
    m.mouseDown (mouseAt (m, kickChip.getCentre().toFloat()));
    EXPECT_EQ (m.getPieceSelector().getSelectedId(), piece::kick + 1);
    m.mouseDown (mouseAt (m, { (float) area.getX() + 6.0f, (float) area.getY() + 6.0f }));
    m.mouseDown (mouseAt (m, { (float) area.getX() - 3.0f, (float) area.getCentreY() }));
    EXPECT_EQ (m.getPieceSelector().getSelectedId(), piece::kick + 1);

    // Hover follows the mouse in the reference view and ends when it leaves.
    m.mouseMove (mouseAt (m, page.anchor (piece::ride)));
    EXPECT_EQ (m.getHoveredPiece(), piece::ride);
    m.mouseExit (mouseAt (m, { 0.0f, 0.0f }));
    EXPECT_EQ (m.getHoveredPiece(), piece::none);
}

TEST (PlayPageKitView, ToggleSwitchesToTheClassicViewAndBack)
{
    KitPage page;
    auto& m = *page.playPage;
    const auto file = page.data.folder.getChildFile ("visual-v81.txt");

    m.mouseMove (mouseAt (m, page.anchor (piece::ride)));
    m.getViewToggle().onClick();
    EXPECT_FALSE (m.isReferenceViewShown());
    EXPECT_EQ (m.getViewToggle().getButtonText(), "Kit 2D");
    EXPECT_EQ (m.getHoveredPiece(), piece::none);
    EXPECT_EQ (file.loadFileAsString(), "classic");

    // The classic view is as wide as twice its height at most; its circles take the clicks.
    const auto area = m.getLayout().kitViewArea;
    EXPECT_LE (area.getWidth(), area.getHeight() * 2);
    const juce::Point<float> snare ((float) area.getX() + (float) area.getWidth() * pieceTable[piece::snare].x,
                                    (float) area.getY() + (float) area.getHeight() * pieceTable[piece::snare].y);
    m.mouseDown (mouseAt (m, snare));
    EXPECT_EQ (m.getPieceSelector().getSelectedId(), piece::snare + 1);
    m.mouseMove (mouseAt (m, snare));
    EXPECT_EQ (m.getHoveredPiece(), piece::none); // no hover in the classic view

    m.getViewToggle().onClick();
    EXPECT_TRUE (m.isReferenceViewShown());
    EXPECT_EQ (file.loadFileAsString(), "reference-kit");
}

// The picture is painted on its own when only it is repainted (every frame while a drummer
// plays): a repaint of its area alone, of its area with another part of the page, and of the
// whole page must all give the same pixels there, corners and overlays included. (A hit's glow
// fades with the clock, so the hovered piece's overlay stands in for it.)
TEST (PlayPageKitView, ThePictureRepaintedAloneLooksAsInTheWholePage)
{
    KitPage page;
    auto& m = *page.playPage;
    ASSERT_TRUE (m.isReferenceViewShown());
    const auto kit = m.getLayout().kitViewArea;
    ASSERT_FALSE (kit.isEmpty());

    const auto render = [&m] (const juce::RectangleList<int>& region)
    {
        juce::Image image (juce::Image::ARGB, m.getWidth(), m.getHeight(), true);
        juce::Graphics g (image);
        g.reduceClipRegion (region);
        m.paintEntireComponent (g, false);
        return image;
    };
    const auto samePixels = [&kit] (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = kit.getY(); y < kit.getBottom(); ++y)
            for (int x = kit.getX(); x < kit.getRight(); ++x)
                differing += da.getPixelColour (x, y) != db.getPixelColour (x, y) ? 1 : 0;
        return differing;
    };

    for (const bool lit : { false, true })
    {
        if (lit)
            m.mouseMove (mouseAt (m, page.anchor (piece::snare)));
        const auto whole = render (juce::RectangleList<int> (m.getLocalBounds()));
        const auto alone = render (juce::RectangleList<int> (kit));
        juce::RectangleList<int> withInspector (kit);
        withInspector.add (m.getLayout().inspector.forceBar);
        const auto mixed = render (withInspector);
        EXPECT_EQ (samePixels (whole, alone), 0) << (lit ? "lit" : "dark");
        EXPECT_EQ (samePixels (whole, mixed), 0) << (lit ? "lit" : "dark");
    }
}
