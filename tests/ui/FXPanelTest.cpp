#include "ui/FXPanel.h"
#include "PanelTestSupport.h"
#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "support/EngineTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace paneltest;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The low shelf of the cookbook (shelf slope 1), in double precision, evaluated on the
    unit circle: what the graph should show for a low band alone. */
double lowShelfDb (double gainDb, double f0, double hz, double fs)
{
    // A is the square root of the linear gain, so the shelf reaches A squared at the lowest
    // frequencies: for 12 dB, A is about 1.995 and A squared about 3.98, which is 12 dB again.
    const double A = std::pow (10.0, gainDb / 40.0), w0 = 2 * pi * f0 / fs;
    const double c = std::cos (w0), alpha = std::sin (w0) / std::sqrt (2.0), k = 2 * std::sqrt (A) * alpha;
    const double b0 = A * ((A + 1) - (A - 1) * c + k), b1 = 2 * A * ((A - 1) - (A + 1) * c),
                 b2 = A * ((A + 1) - (A - 1) * c - k);
    const double a0 = (A + 1) + (A - 1) * c + k, a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - k;
    // The negative angle makes z the one-sample delay, so the polynomials below multiply by z and
    // z squared instead of dividing.
    const auto z = std::polar (1.0, -2 * pi * hz / fs);
    return 20 * std::log10 (std::abs ((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z)));
}

juce::ComboBox& fxSelector (juce::Component& panel)
{
    return *findChild<juce::ComboBox> (panel, [] (juce::ComboBox&) { return true; });
}

/** The rows of image column x inside area that the curve's warm colour tints (the grey
    0 dB line and the dark fill have red = blue). */
std::vector<int> curveRows (const juce::Image& image, int x, juce::Rectangle<int> area)
{
    std::vector<int> rows;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto p = image.getPixelAt (x, y);
        if (p.getRed() - p.getBlue() > 25)
            rows.push_back (y);
    }

    return rows;
}
} // namespace

TEST (FXPanel, ASliderDragMovesTheEngineAndStoresOnceOnRelease)
{
    AudioEngine engine;
    EngineControl control (engine);
    int saves = 0;
    MixModel mixModel (control);
    PlayPage::FXPanel panel (mixModel, control, [&] { ++saves; });
    fxSelector (panel).setSelectedId (piece::snare + 1, juce::sendNotificationSync);
    auto& low = slider (panel, "Graves (dB)");
    const float y = low.getHeight() * 0.5f;

    drag (low, { { 250.0f, y }, { 300.0f, y }, { 340.0f, y } }, false);
    EXPECT_EQ (saves, 0);
    EXPECT_GT (control.mix().channels[piece::snare].low.load(), 0.0f);
    EXPECT_FLOAT_EQ (control.mix().channels[piece::snare].low.load(), (float) low.getValue());
    EXPECT_FLOAT_EQ (control.mix().channels[0].low.load(), 0.0f);

    low.mouseUp (mouseEvent (low, { 340.0f, y }, { 250.0f, y }, true, false));
    EXPECT_EQ (saves, 1);

    // The switches store at once; the limiter is the whole kit's.
    click (button (panel, "Compresor"));
    click (button (panel, "Limitador master"));
    EXPECT_TRUE (control.mix().channels[piece::snare].compress.load());
    EXPECT_FALSE (control.mix().limiter.load());
    EXPECT_EQ (saves, 3);
}

TEST (FXPanel, RowsFollowTheModelOfTheSelectedPiece)
{
    AudioEngine engine;
    EngineControl control (engine);
    MixModel mixModel (control);
    PlayPage::FXPanel panel (mixModel, control, [] {});
    testsupport::pumpMessages (20); // the fxSelector's first notification

    // The sound inspector edits pitch and reverb through the same model.
    mixModel.set (0, strip::pitch, -3.5f);
    mixModel.set (0, strip::reverb, 0.42f);
    mixModel.set (piece::tom2, strip::ratio, 7.0f);
    EXPECT_DOUBLE_EQ (slider (panel, "Afinacion (st)").getValue(), -3.5);
    EXPECT_NEAR (slider (panel, "Reverb (0-1)").getValue(), 0.42, 1e-6);
    EXPECT_FLOAT_EQ ((float) slider (panel, "Ratio").getValue(), 3.0f);

    // Choosing a piece shows all of its values.
    fxSelector (panel).setSelectedId (piece::tom2 + 1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) slider (panel, "Ratio").getValue(), 7.0f);
    EXPECT_DOUBLE_EQ (slider (panel, "Afinacion (st)").getValue(), 0.0);
}

// "Restaurar FX" puts every effect parameter of the table back at its default and leaves
// the level group and the limiter: each row is moved off its default first, so a row the
// button missed (or one it should have left) shows.
TEST (FXPanel, RestoreFXGivesTheTableDefaultsOfTheEffectsOnly)
{
    AudioEngine engine;
    EngineControl control (engine);
    MixModel mixModel (control);

    strip::Values moved;
    for (const auto& p : strip::parameters)
        moved[p.id] = p.kind == strip::Kind::toggle ? 1.0f - p.defaultValue
                                                    : (p.defaultValue == p.maximum ? p.minimum : p.maximum);
    mixModel.setStrip (piece::tom3, moved);
    mixModel.setLimiter (false);

    int saves = 0;
    PlayPage::FXPanel panel (mixModel, control, [&] { ++saves; });
    fxSelector (panel).setSelectedId (piece::tom3 + 1, juce::sendNotificationSync);
    click (button (panel, "Restaurar FX"));
    EXPECT_EQ (saves, 1);

    const auto& engineStrip = control.mix().channels[piece::tom3];
    for (const auto& p : strip::parameters)
    {
        SCOPED_TRACE (p.fileName);
        const float expected = p.group == strip::Group::effect ? p.defaultValue : moved[p.id];
        EXPECT_EQ (mixModel.get (piece::tom3, p.id), expected);
        EXPECT_EQ (engineStrip.load (p.id), expected);
        if (p.effectsRow >= 0)
        {
            EXPECT_FLOAT_EQ ((float) slider (panel, p.label).getValue(), expected);
        }
    }
    EXPECT_FALSE (button (panel, strip::parameter (strip::bypass).label).getToggleState());
    EXPECT_FALSE (mixModel.isLimiterOn());
    EXPECT_FALSE (control.mix().limiter.load());
}

// Every effects row is a slider with its parameter's label, range and step.
TEST (FXPanel, SlidersAreTheTableRows)
{
    AudioEngine engine;
    EngineControl control (engine);
    MixModel mixModel (control);
    PlayPage::FXPanel panel (mixModel, control, [] {});

    int rows = 0;
    for (const auto& p : strip::parameters)
    {
        if (p.effectsRow < 0)
            continue;
        SCOPED_TRACE (p.fileName);
        ++rows;
        auto& s = slider (panel, p.label);
        EXPECT_FLOAT_EQ ((float) s.getMinimum(), p.minimum);
        EXPECT_FLOAT_EQ ((float) s.getMaximum(), p.maximum);
        EXPECT_DOUBLE_EQ (s.getInterval(), p.step);
        EXPECT_FLOAT_EQ ((float) s.getValue(), p.defaultValue);
    }
    EXPECT_EQ (rows, fxpanel::sliderRows);
}

TEST (FXPanelResponse, FlatWhenEveryBandIsZeroOrBypassed)
{
    const juce::Rectangle<float> area (15.0f, 515.0f, 590.0f, 80.0f);
    fxpanel::EqualiserSettings zero;
    fxpanel::EqualiserSettings bypassed;
    // Large gains on all three bands make sure the flat line comes from the bypass and not from
    // settings that happen to be neutral.
    bypassed.low = 12.0;
    bypassed.mid = -9.0;
    bypassed.high = 6.0;
    bypassed.bypass = true;

    for (const auto& eq : { zero, bypassed })
    {
        const auto points = fxpanel::responseCurve (eq, 48000.0, area);
        ASSERT_EQ (points.size(), 300u);
        EXPECT_FLOAT_EQ (points.front().x, area.getX());
        EXPECT_FLOAT_EQ (points.back().x, area.getRight());
        for (const auto& p : points)
            EXPECT_NEAR (p.y, area.getCentreY(), 1e-3);
    }

    // No rate, no curve.
    EXPECT_TRUE (fxpanel::responseCurve (zero, 0.0, area).empty());
}

TEST (FXPanelResponse, LowShelfIsDrawnWhereTheAnalyticResponseIs)
{
    AudioEngine engine; // no device: the graph is drawn for 48 kHz
    EngineControl control (engine);
    MixModel mixModel (control);
    mixModel.set (0, strip::low, 12.0f);
    mixModel.set (0, strip::lowHz, 100.0f);
    PlayPage::FXPanel panel (mixModel, control, [] {});
    const auto area = fxpanel::layOut (panel.getLocalBounds()).response;
    ASSERT_EQ (area, juce::Rectangle<int> (15, panel.getHeight() - 95, 590, 80)); // along the bottom

    const auto points = fxpanel::responseCurve (fxpanel::EqualiserSettings::of (mixModel.getStrip (0)),
                                                48000.0, area.toFloat());
    const double top = 0.45 * 48000.0 > 20000.0 ? 20000.0 : 0.45 * 48000.0;
    const auto image = snapshot (panel);

    for (const int i : { 0, 40, 90, 150, 299 })
    {
        SCOPED_TRACE (i);
        const double hz = 20.0 * std::pow (top / 20.0, i / 299.0);
        const double db = lowShelfDb (12.0, 100.0, hz, 48000.0);
        const double y = area.getCentreY() - db / 24.0 * area.getHeight() / 2.0;
        EXPECT_NEAR (points[(size_t) i].y, y, 0.05);

        // And the pixels: the stroke crosses that column where the formula puts it.
        const int x = juce::jlimit (area.getX() + 1, area.getRight() - 2, juce::roundToInt (points[(size_t) i].x));
        const auto rows = curveRows (image, x, area);
        ASSERT_FALSE (rows.empty());
        EXPECT_NEAR ((rows.front() + rows.back() + 1) * 0.5, y, 1.5);
    }

    // The left end rises toward +12 dB, the right end is back at 0 dB.
    EXPECT_LT (points.front().y, area.getCentreY() - 0.45 * area.getHeight() / 2.0);
    EXPECT_NEAR (points.back().y, area.getCentreY(), 0.1);
}
