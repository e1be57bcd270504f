#include "../gui/WindowInput.h"

#include "theme/Palette.h"
#include "theme/Theme.h"
#include "ui/practice/ChartLanes.h"

#include <gtest/gtest.h>

// The lane view painted offscreen: each note where its time and lane put it, in the colour of
// what became of it, the kick across, extra strokes crossed out.
namespace
{
namespace pal = studio::palette;

chart::ChartNote laneNote (double seconds, PieceId p)
{
    chart::ChartNote n;
    n.seconds = seconds;
    n.piece = p;
    n.accepts = (std::uint16_t) (1u << p);
    return n;
}

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) < 24;
}
} // namespace

TEST (ChartLanes, NotesSitInTheirLaneAtTheirTimeInTheColourOfTheirResult)
{
    studio::Theme theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        chart::DrumChart c;
        c.notes = { laneNote (9.0, piece::snare), laneNote (9.5, piece::tom2), laneNote (10.0, piece::kick),
                    laneNote (10.0, piece::hihat), laneNote (11.0, piece::snare) };
        c.bars = { 8.0, 10.0, 12.0 };
        c.sections = { { 8.0, "Intro" }, { 10.0, "Verso" } };
        chart::ChartScorer scorer (c, {});
        scorer.addStroke ({ 9.003, piece::snare, 100 });  // perfect
        scorer.addStroke ({ 9.84, piece::ride, 100 });    // extra
        scorer.addStroke ({ 10.05, piece::kick, 100 });   // late
        scorer.advanceTo (10.2);                          // tom 2 missed, the hi-hat too

        const juce::Rectangle<float> area (0.0f, 0.0f, 1100.0f, 420.0f);
        chartlanes::View view;
        view.chart = &c;
        view.scorer = &scorer;
        view.songSeconds = 10.2;
        view.aheadSeconds = 2.0;
        view.behindSeconds = 1.5;
        juce::Image image (juce::Image::RGB, (int) area.getWidth(), (int) area.getHeight(), true);
        {
            juce::Graphics g (image);
            chartlanes::paint (g, area, view);
        }
        windowinput::keepScreenshot (image, "chart-lanes.png");

        const auto l = chartlanes::layout (area);
        const auto at = [&] (chartlanes::Lane lane, double seconds) {
            const float above = l.hitLineY - l.field.getY(), below = l.field.getBottom() - l.hitLineY;
            const double d = seconds - view.songSeconds;
            const float y = d >= 0.0 ? l.hitLineY - (float) (d / view.aheadSeconds) * above
                                     : l.hitLineY + (float) (-d / view.behindSeconds) * below;
            // Beside the middle of the gem: a missed one is struck through there.
            return image.getPixelAt ((int) l.lanes[(size_t) lane].getX() + 12, (int) y);
        };
        EXPECT_TRUE (near (at (chartlanes::Lane::snare, 9.0), juce::Colour (pal::onTime)));
        // A missed note loses its piece's colour; one still to come keeps it.
        EXPECT_FALSE (near (at (chartlanes::Lane::tom2, 9.5), juce::Colour (pal::pieceColours[piece::tom2])));
        EXPECT_TRUE (near (at (chartlanes::Lane::snare, 11.0), juce::Colour (pal::pieceColours[piece::snare])));
        // The kick is a bar across every lane, here late.
        EXPECT_TRUE (near (at (chartlanes::Lane::tom3, 10.0), juce::Colour (pal::late)));
        EXPECT_FALSE (near (at (chartlanes::Lane::hihat, 10.0), juce::Colour (pal::pieceColours[piece::hihat])));

        // The extra stroke on the ride: red at its time, in the ride's lane.
        const auto ride = l.lanes[(size_t) chartlanes::Lane::ride];
        bool red = false;
        for (int dx = -8; dx <= 8 && ! red; ++dx)
            for (int dy = -8; dy <= 8 && ! red; ++dy)
            {
                const float d = (float) (9.84 - view.songSeconds);
                const float y = l.hitLineY + (-d / (float) view.behindSeconds) * (l.field.getBottom() - l.hitLineY);
                red = near (image.getPixelAt ((int) ride.getCentreX() + dx, (int) y + dy), juce::Colour (pal::red));
            }
        EXPECT_TRUE (red);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (ChartLanes, LayoutKeepsEveryLaneInsideAndTheHitLineInTheField)
{
    for (const auto& area : { juce::Rectangle<float> (0, 0, 1100, 420), juce::Rectangle<float> (0, 0, 1340, 520),
                              juce::Rectangle<float> (10, 20, 537, 211), juce::Rectangle<float> (0, 0, 120, 60) })
    {
        const auto l = chartlanes::layout (area);
        EXPECT_TRUE (area.contains (l.field));
        EXPECT_GT (l.hitLineY, l.field.getY());
        EXPECT_LT (l.hitLineY, l.field.getBottom());
        for (size_t i = 1; i < l.lanes.size(); ++i)
            EXPECT_FLOAT_EQ (l.lanes[i].getX(), l.lanes[i - 1].getRight());
        EXPECT_LE (l.lanes.back().getRight(), area.getRight());
    }
    EXPECT_FALSE (chartlanes::laneOf (piece::kick));
    EXPECT_FALSE (chartlanes::laneOf (piece::pedal));
    EXPECT_EQ (chartlanes::laneOf (piece::crash2), chartlanes::laneOf (piece::crash1));
}
