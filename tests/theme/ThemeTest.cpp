#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Installs a theme as the default look-and-feel for the test's lifetime. */
class ThemeFixture : public ::testing::Test
{
protected:
    ThemeFixture ()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        juce::Typeface::clearTypefaceCache ();
    }
    ~ThemeFixture () override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    studio::Theme theme;
};

/** Number of pixels with any ink when the text is drawn in white on transparent. */
int inkedPixels (const juce::String& text, const juce::Font& font)
{
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, image.getBounds (), juce::Justification::centredLeft, false);
    }
    int count = 0;
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < image.getWidth (); ++x)
            count += image.getPixelAt (x, y).getAlpha () > 0 ? 1 : 0;
    return count;
}

float textWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth ();
}
} // namespace

TEST_F (ThemeFixture, ExplicitColours)
{
    const std::pair<int, juce::uint32> table[] = {
        {juce::ResizableWindow::backgroundColourId, 0xFF1B1B1D},
        {juce::Label::textColourId, 0xFFF2F2F3},
        {juce::TextButton::buttonColourId, 0xFF2A2A2D},
        {juce::TextButton::buttonOnColourId, 0xFF3B3B3E},
        {juce::TextButton::textColourOffId, 0xFFF2F2F3},
        {juce::TextButton::textColourOnId, 0xFFF2F2F3},
        {juce::ToggleButton::textColourId, 0xFFF2F2F3},
        {juce::ToggleButton::tickColourId, 0xFFF7F7F7},
        {juce::ToggleButton::tickDisabledColourId, 0xFFBCBCC2},
        {juce::ComboBox::backgroundColourId, 0xFF111113},
        {juce::ComboBox::textColourId, 0xFFF2F2F3},
        {juce::ComboBox::outlineColourId, 0xFF363639},
        {juce::ComboBox::arrowColourId, 0xFFBCBCC2},
        {juce::PopupMenu::backgroundColourId, 0xFF202022},
        {juce::PopupMenu::textColourId, 0xFFF2F2F3},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xFF3B3B3E},
        {juce::PopupMenu::highlightedTextColourId, 0xFFF2F2F3},
        {juce::TextEditor::highlightColourId, 0xFF3B3B3E},
        {juce::TextEditor::highlightedTextColourId, 0xFFF2F2F3},
        {juce::Slider::trackColourId, 0xFF424245},
        {juce::Slider::thumbColourId, 0xFFF7F7F7},
        {juce::Slider::backgroundColourId, 0xFF424245},
        {juce::Slider::textBoxTextColourId, 0xFFF2F2F3},
        {juce::Slider::textBoxBackgroundColourId, 0xFF111113},
        {juce::Slider::textBoxOutlineColourId, 0xFF363639},
        {juce::TextEditor::backgroundColourId, 0xFF111113},
        {juce::TextEditor::textColourId, 0xFFF2F2F3},
        {juce::TextEditor::outlineColourId, 0xFF363639},
        {juce::TextEditor::focusedOutlineColourId, 0xFF929299},
        {juce::ScrollBar::thumbColourId, 0xFF424245},
        {juce::ListBox::backgroundColourId, 0xFF121214},
        {juce::ListBox::textColourId, 0xFFF2F2F3},
        {juce::TooltipWindow::backgroundColourId, 0xFF202022},
        {juce::TooltipWindow::textColourId, 0xFFF2F2F3},
        {juce::TooltipWindow::outlineColourId, 0xFF363639},
    };
    for (const auto& [id, argb] : table)
        EXPECT_EQ (theme.findColour (id).getARGB (), argb) << std::hex << id;
}

/** WCAG contrast ratio of two opaque colours. */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v)
        {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// The framework's own widgets (menus, alert windows, file choosers) paint from the colour
// scheme: it must be the palette the pages use, and its texts must read on its faces.
TEST_F (ThemeFixture, ColourSchemeIsThePagesPaletteAndItsTextsRead)
{
    using S = juce::LookAndFeel_V4::ColourScheme;
    const auto scheme = theme.getCurrentColourScheme();
    const auto ui = [&] (S::UIColour c) { return scheme.getUIColour (c); };

    EXPECT_EQ (ui (S::windowBackground), theme.findColour (juce::ResizableWindow::backgroundColourId));
    EXPECT_EQ (ui (S::menuBackground), theme.findColour (juce::PopupMenu::backgroundColourId));
    EXPECT_EQ (ui (S::menuText), theme.findColour (juce::PopupMenu::textColourId));
    EXPECT_EQ (ui (S::defaultText), theme.findColour (juce::Label::textColourId));

    struct Pair
    {
        S::UIColour text, face;
        double least;
    };
    for (const auto p : { Pair { S::defaultText, S::windowBackground, 7.0 }, Pair { S::defaultText, S::widgetBackground, 7.0 },
                          Pair { S::menuText, S::menuBackground, 7.0 }, Pair { S::highlightedText, S::highlightedFill, 4.5 } })
        EXPECT_GE (contrast (ui (p.text), ui (p.face)), p.least) << (int) p.text << " on " << (int) p.face;
}

TEST_F (ThemeFixture, TextFontHasRealPlainSemiboldAndBoldStyles)
{
    const auto regular = studio::textFont (15.0f);
    const auto semibold = studio::themeFont (15.0f);
    const auto bold = studio::textFont (22.0f, "Bold");

    EXPECT_EQ (semibold.getTypefaceStyle (), "Semibold");
    EXPECT_FLOAT_EQ (semibold.getHeight (), 15.0f);

    auto* regularFace = regular.getTypefacePtr ().get ();
    auto* semiboldFace = semibold.getTypefacePtr ().get ();
    auto* boldFace = bold.getTypefacePtr ().get ();
    ASSERT_NE (regularFace, nullptr);
    ASSERT_NE (semiboldFace, nullptr);
    ASSERT_NE (boldFace, nullptr);

    if (!studio::Theme::isTypefaceInstalled ("Segoe UI"))
    {
        // The embedded family answers for the text font.
        EXPECT_EQ (regularFace->getName (), "Open Sans");
        EXPECT_EQ (semiboldFace->getStyle (), "Semibold");
        EXPECT_EQ (boldFace->getStyle (), "Bold");
        EXPECT_EQ (regularFace->getStyle (), "Regular");

        // Asking for "Segoe UI" by name gives the same faces.
        EXPECT_EQ (juce::Font ("Segoe UI", "Semibold", 15.0f).getTypefacePtr ().get (), semiboldFace);
    }

    // Three distinct weights: more ink as the weight grows.
    const int plainInk = inkedPixels ("Tiskalon Studio", studio::textFont (22.0f));
    const int semiboldInk = inkedPixels ("Tiskalon Studio", studio::themeFont (22.0f));
    const int boldInk = inkedPixels ("Tiskalon Studio", bold);
    EXPECT_GT (plainInk, 200);
    EXPECT_GT (semiboldInk, plainInk);
    EXPECT_GT (boldInk, semiboldInk);
}

TEST_F (ThemeFixture, SpanishAccentsRender)
{
    // Each accented letter carries more ink than its base letter; the inverted
    // marks render at all.
    const std::pair<const char*, const char*> pairs[] = {
        {u8"\u00e1", "a"}, {u8"\u00e9", "e"}, {u8"\u00ed", "\u0131" /* dotless i */},
        {u8"\u00f3", "o"}, {u8"\u00fa", "u"}, {u8"\u00f1", "n"},
        {u8"\u00c1", "A"}, {u8"\u00d1", "N"}, {u8"\u00fc", "u"},
    };
    for (const auto& font : {studio::textFont (22.0f), studio::themeFont (22.0f), studio::textFont (22.0f, "Bold")})
    {
        for (const auto& [accented, base] : pairs)
            EXPECT_GT (inkedPixels (juce::String::fromUTF8 (accented), font),
                       inkedPixels (juce::String::fromUTF8 (base), font))
                << accented << " " << font.getTypefaceStyle ();

        for (const char* mark : {u8"\u00bf", u8"\u00a1"})
            EXPECT_GT (inkedPixels (juce::String::fromUTF8 (mark), font), 10) << mark;

        EXPECT_GT (textWidth (juce::String::fromUTF8 (u8"Bater\u00eda"), font), textWidth ("Bater", font));
    }
}

TEST_F (ThemeFixture, MonospacedFontIsFixedWidthAndVisible)
{
    const auto mono = studio::monoFont (14.0f);
    EXPECT_FLOAT_EQ (mono.getHeight (), 14.0f);
    EXPECT_NEAR (textWidth ("iiiiiiii", mono), textWidth ("MMMMMMMM", mono), 1.0f);
    EXPECT_GT (inkedPixels ("CPU audio: 3.2%", mono), 100);

    // "Consolas" by name, installed or not, is monospaced too.
    const juce::Font consolas ("Consolas", 14.0f, juce::Font::plain);
    EXPECT_NEAR (textWidth ("iiiiiiii", consolas), textWidth ("MMMMMMMM", consolas), 1.0f);
}

TEST_F (ThemeFixture, ControlFontsFollowTheHeight)
{
    juce::TextButton button;
    juce::ComboBox box;
    const std::pair<int, float> table[] = {{10, 14.0f}, {20, 14.0f}, {21, 14.7f},
                                           {22, 15.4f}, {34, 16.0f}, {60, 16.0f}};
    for (const auto& [height, expected] : table)
    {
        const auto buttonFont = theme.getTextButtonFont (button, height);
        EXPECT_NEAR (buttonFont.getHeight (), expected, 1.0e-4f) << height;
        EXPECT_EQ (buttonFont.getTypefaceStyle (), "Semibold");

        box.setSize (100, height);
        EXPECT_NEAR (theme.getComboBoxFont (box).getHeight (), expected, 1.0e-4f) << height;
    }

    const auto menuFont = theme.getPopupMenuFont ();
    EXPECT_FLOAT_EQ (menuFont.getHeight (), 15.0f);
    EXPECT_EQ (menuFont.getTypefaceStyle (), "Regular");
}

TEST (Theme, DrawCardSkipsEmptyAreasAndOutlinesTheRest)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        studio::drawCard (g, {5.0f, 5.0f, 0.0f, 20.0f}, juce::Colours::white, 8.0f, 1.0f);
        studio::drawCard (g, {5.0f, 5.0f, 20.0f, -1.0f}, juce::Colours::white, 8.0f, 1.0f);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha (), 0);

    {
        juce::Graphics g (image);
        studio::drawCard (g, {0.0f, 0.0f, 40.0f, 40.0f}, juce::Colour (0xFF202022), 8.0f, 0.92f);
    }
    // Inside: the fill at its alpha; on the edge: the outline colour.
    const auto centre = image.getPixelAt (20, 20);
    EXPECT_NEAR (centre.getAlpha (), 0.92f * 255.0f, 2.0f);
    const auto edge = image.getPixelAt (20, 0);
    EXPECT_GT (edge.getRed (), 0x28); // lighter than the fill: the 0xFF363639 outline
}
