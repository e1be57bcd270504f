/*
 * Calls the theme's drawing methods directly on transparent images and checks chosen pixels,
 * without opening a window. The fixture installs the theme as the default look-and-feel and
 * supplies the helpers: paint produces an image, then inked, sameImage or expectColour judges it.
 * Component IDs and the properties "studioStyle" and "studioChip" select many of the variants, so
 * the tests set these on ordinary framework components before drawing. Several tests change one
 * component step by step, so their checks depend on the order.
 */
#include "theme/Theme.h"

#include <gtest/gtest.h>

namespace
{
// Holds the theme under test and keeps it as the default look-and-feel for the length of one test,
// so that fonts created while drawing are resolved through it.
class ThemeDrawing : public ::testing::Test
{
protected:
    ThemeDrawing () { juce::LookAndFeel::setDefaultLookAndFeel (&theme); }
    // Clears the default before the member theme is destroyed; the destructor body runs first.
    ~ThemeDrawing () override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** Paints with the graphics context on a transparent image of the given size. */
    template <typename Paint>
    static juce::Image paint (int w, int h, Paint&& fn)
    {
        // Starts cleared, so any alpha found later was put there by the callback.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        fn (g);
        return image;
    }

    // The right and bottom edges of the area are exclusive: {60, 0, 140, 26} covers x from 60 to
    // 199.
    static int inked (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY (); y < area.getBottom (); ++y)
            for (int x = area.getX (); x < area.getRight (); ++x)
                n += image.getPixelAt (x, y).getAlpha () > 0;
        return n;
    }

    // Exact comparison over the first image's bounds. Callers pass two images of equal size.
    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight (); ++y)
            for (int x = 0; x < a.getWidth (); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // Allows a difference of 1 in each channel, because blending and the storage of partly
    // transparent pixels round the values. The expected value is ordered alpha, red, green, blue.
    static void expectColour (juce::Colour actual, juce::uint32 expected, const std::string& what)
    {
        const juce::Colour e (expected);
        EXPECT_NEAR (actual.getRed (), e.getRed (), 1) << what;
        EXPECT_NEAR (actual.getGreen (), e.getGreen (), 1) << what;
        EXPECT_NEAR (actual.getBlue (), e.getBlue (), 1) << what;
        EXPECT_NEAR (actual.getAlpha (), e.getAlpha (), 1) << what;
    }

    studio::Theme theme;
};
} // namespace

TEST_F (ThemeDrawing, PrimaryButtonsHaveNoOutline)
{
    // Face colour handed to the drawing call, value of the style property, and whether the grey
    // outline is expected.
    struct Case
    {
        juce::uint32 face;
        int style;
        bool outlined;
    };
    // The third row differs from the first by one step of blue and is outlined again, so the light
    // face has to match exactly.
    const Case cases[] = {
        {0xFFF7F7F7, 0, false}, // the light face alone makes it primary
        {0xFF2A2A2D, 1, false}, // so does the property
        {0xFFF7F7F6, 0, true},  {0xFF2A2A2D, 0, true},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button ("OK");
        button.setSize (80, 30);
        // Style 0 stands for a button without the property, not for one whose property is zero.
        if (c.style != 0)
            button.getProperties ().set ("studioStyle", c.style);
        const auto image = paint (80, 30, [&] (juce::Graphics& g) {
            theme.drawButtonBackground (g, button, juce::Colour (c.face), false, false);
        });
        // Row 0 is where the 1 px outline lies; the fill starts half a pixel lower.
        const auto top = image.getPixelAt (40, 0);
        // An outlined button covers the row fully with the outline colour. Without an outline only
        // the lower half of the row is filled, which gives an alpha of about 128, well below 200.
        if (c.outlined)
            expectColour (top, 0xFF363639, juce::String::toHexString ((int)c.face).toStdString ());
        else
            EXPECT_LT (top.getAlpha (), 200) << std::hex << c.face;
        expectColour (image.getPixelAt (40, 15), c.face, "face");
    }
}

TEST_F (ThemeDrawing, ButtonFaces)
{
    juce::TextButton button ("Cargar kit");
    button.setSize (80, 30);
    // Renders anew on each call and refers to the button itself, so changes made to it between the
    // checks take effect.
    const auto centre = [&] (juce::Colour face, bool highlighted, bool down) {
        return paint (80, 30, [&] (juce::Graphics& g) {
                   theme.drawButtonBackground (g, button, face, highlighted, down);
               })
            .getPixelAt (40, 15);
    };
    const juce::Colour face (0xFF2A2A2D);

    // The face moves 85 % of the way to the hover colour: red goes from 42 to 42 + 0.85 * 12,
    // about 52.
    expectColour (centre (face, true, false), face.interpolatedWith (juce::Colour (0xFF363639), 0.85f).getARGB (),
                  "hover");
    // Highlighted is set as well, as it is while the mouse presses a button; the result must be
    // the darkened face with no hover mix in it.
    expectColour (centre (face, true, true), face.darker (0.12f).getARGB (), "down wins over hover");

    // For red the mix is 42 + 0.6 * (27 - 42) = 33, which is 0x21.
    button.setEnabled (false);
    // 0xFF2A2A2D mixed 60% toward the window background 0xFF1B1B1D.
    expectColour (centre (face, false, false), 0xFF212123, "disabled");
    // Must be undone here, or the checks below would run on a disabled button.
    button.setEnabled (true);

    // The learn button is yellow whatever its colour says, and has no outline.
    button.setComponentID ("mapping-active");
    expectColour (centre (face, false, false), 0xFFFFD65A, "learning");
    // The pressed shade is derived from the yellow, not from the face colour passed in, and is
    // darkened by 0.15 instead of the 0.12 of ordinary buttons.
    expectColour (centre (face, false, true), juce::Colour (0xFFFFD65A).darker (0.15f).getARGB (), "learning, down");
}

TEST_F (ThemeDrawing, TabsAreFlatUntilSelectedHoveredOrPressed)
{
    juce::TextButton tab ("Tocar");
    tab.setSize (80, 30);
    // Style 2 makes the button a tab.
    tab.getProperties ().set ("studioStyle", 2);
    const auto draw = [&] (bool highlighted) {
        return paint (80, 30, [&] (juce::Graphics& g) {
            theme.drawButtonBackground (g, tab, juce::Colour (0xFF2A2A2D), highlighted, false);
        });
    };
    // Not even an outline: the whole image stays transparent.
    EXPECT_EQ (inked (draw (false), {0, 0, 80, 30}), 0);
    const auto hovered = draw (true);
    // The hover fill is translucent. Nothing lies beneath it in this image, so its alpha of 0.75,
    // about 191, can be read directly.
    expectColour (hovered.getPixelAt (40, 15), juce::Colour (0xFF363639).withAlpha (0.75f).getARGB (), "hover");
    expectColour (hovered.getPixelAt (40, 0), 0xFF505054, "hover outline");

    // Changes the state without calling listeners. The tab stays selected for the checks that
    // follow.
    tab.setToggleState (true, juce::dontSendNotification);
    const auto selected = draw (false);
    // Unlike the hover fill this one is opaque, and its outline is darker than the hover outline.
    expectColour (selected.getPixelAt (40, 15), 0xFF3B3B3E, "selected");
    expectColour (selected.getPixelAt (40, 0), 0xFF363639, "selected outline");
}

TEST_F (ThemeDrawing, IconButtonsFallBackToTextWhenNarrowAndTurnPlayIntoPause)
{
    // Draws only the text layer of a button. With an empty ID it gives the plain caption, the
    // reference that the icon variants are compared with.
    const auto text = [&] (const juce::String& id, const juce::String& caption, int w, int h = 30) {
        juce::TextButton button (caption);
        button.setComponentID (id);
        button.setSize (w, h);
        return paint (w, h, [&] (juce::Graphics& g) { theme.drawButtonText (g, button, false, false); });
    };

    // 41 px wide leaves 33 px inside: too little for an icon, so the plain caption.
    EXPECT_TRUE (sameImage (text ("ui-icon-file", "Abrir audio", 41), text ("", "Abrir audio", 41)));
    // One pixel more leaves 34 px inside, which is enough for the icon, so the images differ.
    EXPECT_FALSE (sameImage (text ("ui-icon-file", "Abrir audio", 42), text ("", "Abrir audio", 42)));
    // Height can rule out the icon too: at 13 px the plain caption is drawn although the width is
    // ample.
    EXPECT_TRUE (sameImage (text ("ui-icon-file", "Abrir audio", 120, 13), text ("", "Abrir audio", 120, 13)));

    // The icon box of a 120 x 30 "Play"/"Pausa" button; design point (6, 6) lies
    // inside the triangle and in the gap between the pause bars.
    const auto iconCentreAlpha = [&] (const juce::String& caption) {
        // Repeats the button's own layout to find the icon, so font, paddings and icon size here
        // must follow any change in drawButtonText.
        const auto font = studio::themeFont (16.0f);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, caption, 0.0f, 0.0f);
        const int tw = (int)std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth ());
        // Caption plus 16 px for the icon and its gap, limited to the 112 px left after 4 px of
        // padding on each side.
        const int m = juce::jmin (tw + 16, 112);
        // Centres icon and caption as one group. For a caption 30 px wide the group is 46, so left
        // is (112 - 46) / 2 + 4 = 37.
        const int left = (112 - m) / 2 + 4;
        const float x = (float)left + 6.0f * 11.0f / 12.0f;
        // The icon is 11 px high and centred in the 28 px inside the button: 1 + 8.5 + 5.5 = 15.
        // The same 5.5 is added to left for x.
        const float y = 1.0f + (28.0f - 11.0f) / 2.0f + 6.0f * 11.0f / 12.0f;
        return text ("ui-icon-play", caption, 120).getPixelAt ((int)x, (int)y).getAlpha ();
    };
    // Only the exact caption "Pausa" turns the icon into bars. Lower case or a trailing space
    // keeps the triangle, whose centre is inked.
    EXPECT_EQ (iconCentreAlpha ("Pausa"), 0);
    for (const char* caption : {"Play", "pausa", "Pausa "})
        EXPECT_GT (iconCentreAlpha (caption), 200) << caption;
}

TEST_F (ThemeDrawing, GlyphButtonDrawsOnlyTheCentredIcon)
{
    // The caption is set so that the comparison can show it is not drawn.
    juce::TextButton button ("Actualizar");
    button.setComponentID ("ui-glyph-refresh");
    button.setSize (30, 30);
    const auto image = paint (30, 30, [&] (juce::Graphics& g) { theme.drawButtonText (g, button, false, false); });
    // The reference: a 12 px icon in a 30 px button starts at (30 - 12) / 2 = 9.
    const auto icon = paint (30, 30, [&] (juce::Graphics& g) {
        studio::drawIcon (g, "refresh", {9.0f, 9.0f, 12.0f, 12.0f}, juce::Colour (0xFFF2F2F3));
    });
    EXPECT_TRUE (sameImage (image, icon));
}

TEST_F (ThemeDrawing, ChipLabels)
{
    // The property picks the kind of chip: 1 is fitted to its text, 2 fills the label, 3 has a
    // status dot.
    const auto draw = [&] (int chip, const juce::String& text, juce::Justification just) {
        juce::Label label ({}, text);
        label.setSize (200, 26);
        label.setJustificationType (just);
        label.getProperties ().set ("studioChip", chip);
        return paint (200, 26, [&] (juce::Graphics& g) { theme.drawLabel (g, label); });
    };

    // An empty text leaves no empty chip behind, whether fitted or full.
    for (int chip : {1, 2})
        EXPECT_EQ (inked (draw (chip, "", juce::Justification::centredLeft), {0, 0, 200, 26}), 0) << chip;

    // A fitted chip hugs its text on the side the label is justified to.
    const auto left = draw (1, "OK", juce::Justification::centredLeft);
    // The strip from x = 40 to 60 is left unchecked, as the exact end of the chip depends on the
    // width of the text.
    EXPECT_GT (inked (left, {0, 0, 40, 26}), 0);
    EXPECT_EQ (inked (left, {60, 0, 140, 26}), 0);
    const auto right = draw (1, "OK", juce::Justification::centredRight);
    EXPECT_EQ (inked (right, {0, 0, 140, 26}), 0);
    EXPECT_GT (inked (right, {160, 0, 40, 26}), 0);

    // A full chip fills the label: its well colour in both far corners' reach.
    const auto full = draw (2, "OK", juce::Justification::centredLeft);
    // Both points lie 8 px from an end. The text is at the left, so the colour at x = 192 can come
    // only from the chip's own fill.
    expectColour (full.getPixelAt (8, 13), 0xFF111113, "full chip, left");
    expectColour (full.getPixelAt (192, 13), 0xFF111113, "full chip, right");

    // The status dot sits at the left, the text after it.
    const auto status = draw (3, "Conectado", juce::Justification::centredLeft);
    // The point is at mid-height, 5 px from the left. The empty strip above it shows that no chip
    // fill reaches that corner.
    EXPECT_EQ (status.getPixelAt (5, 13).getAlpha (), 255);
    EXPECT_EQ (inked (status, {0, 0, 10, 6}), 0);
}

TEST_F (ThemeDrawing, ComboBoxes)
{
    juce::ComboBox box;
    box.setSize (120, 30);
    // Takes the box by reference, so each call shows the colours set up to that moment.
    const auto draw = [&] {
        return paint (120, 30, [&] (juce::Graphics& g) { theme.drawComboBox (g, 120, 30, false, 0, 0, 120, 30, box); });
    };

    const auto opaque = draw ();
    expectColour (opaque.getPixelAt (50, 15), 0xFF111113, "well");

    // A transparent background asks for the flat look: no well, but outline and arrow remain.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    const auto flat = draw ();
    EXPECT_EQ (flat.getPixelAt (50, 15).getAlpha (), 0);
    EXPECT_GT (flat.getPixelAt (50, 0).getAlpha (), 0);                     // outline
    // The arrow is looked for from x = 103 to 111 and y = 12 to 18. The emptiness check after it
    // ends at x = 100, short of the arrow.
    EXPECT_GT (inked (flat, {120 - 17, 15 - 3, 8, 6}), 4);                  // arrow
    EXPECT_EQ (inked (flat, {4, 4, 120 - 24, 22}), 0);                     // nothing else inside

    // The background is still transparent from the step before, so with the outline gone as well
    // the top edge must be empty.
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    EXPECT_EQ (draw ().getPixelAt (50, 0).getAlpha (), 0);
}

TEST_F (ThemeDrawing, PlayedPartOnlyAboveTheMinimumAndForProgressSliders)
{
    // The component ID decides whether a played part exists at all, and the value whether it is
    // shown.
    struct Case
    {
        const char* id;
        double value;
        bool played;
    };
    const Case cases[] = {
        {"transport-progress", 50.0, true}, {"inspector-slider", 50.0, true},
        {"transport-progress", 0.0, false}, {"", 50.0, false},
    };
    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setComponentID (c.id);
        slider.setRange (0.0, 100.0);
        slider.setValue (c.value, juce::dontSendNotification);
        // A colour that differs from the idle track, so that one pixel tells which of the two was
        // drawn.
        slider.setColour (juce::Slider::trackColourId, juce::Colour (0xFF20B9D4));
        // The thumb is drawn at mid-width in every case: the value decides alone.
        const auto image = paint (200, 20, [&] (juce::Graphics& g) {
            theme.drawLinearSlider (g, 0, 0, 200, 20, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
        });
        // Lies left of the thumb at x = 100, where the played part would be.
        const auto track = image.getPixelAt (40, 10);
        if (c.played)
            expectColour (track, 0xFF20B9D4, c.id);
        else
            expectColour (track, 0xFF424245, c.id);
        expectColour (image.getPixelAt (100, 10), 0xFFF7F7F7, "thumb");
    }
}

TEST_F (ThemeDrawing, InspectorSliderLayout)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> track, box;
    };
    // The value box sits at the right edge: 76 px wide in a 200 px slider, half the width in a 100
    // px one. The track starts one pixel below the box and takes the remaining height, for example
    // 1 + 19 + 1 = 21 and 30 - 21 = 9. At a height of 12 nothing remains, and the track height is
    // 0 rather than negative.
    const Case cases[] = {
        {200, 30, {0, 21, 200, 9}, {124, 1, 76, 19}},
        {200, 44, {0, 23, 200, 21}, {124, 1, 76, 21}},
        {100, 12, {0, 12, 100, 0}, {50, 1, 50, 10}},
    };
    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        slider.setComponentID ("inspector-slider");
        slider.setSize (c.w, c.h);
        const auto layout = theme.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.track) << c.w << "x" << c.h;
        EXPECT_EQ (layout.textBoxBounds, c.box) << c.w << "x" << c.h;
    }

    // Value boxes are monospaced full chips.
    juce::Slider slider;
    // The method returns a new label that the caller owns; the smart pointer deletes it, as no
    // slider takes it over here.
    std::unique_ptr<juce::Label> box (theme.createSliderTextBox (slider));
    EXPECT_EQ ((int)box->getProperties ()["studioChip"], 2);
    EXPECT_FLOAT_EQ (box->getFont ().getHeight (), 14.0f);
}

TEST_F (ThemeDrawing, CC4SwitchShowsItsState)
{
    juce::ToggleButton toggle ("Pedal CC4");
    // This ID selects the theme's own switch drawing.
    toggle.setComponentID ("ui-cc4");
    toggle.setSize (140, 30);
    const auto draw = [&] {
        return paint (140, 30, [&] (juce::Graphics& g) { theme.drawToggleButton (g, toggle, false, false); });
    };
    // Box at x = 6 + (14 - 12) / 2 = 7, y = 2 + (26 - 12) / 2 = 9.
    expectColour (draw ().getPixelAt (9, 11), 0xFF111113, "off");
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = draw ();
    // Two pixels in from the box corner at (7, 9), clear of both the border and the tick. The tick
    // itself is probed at (12, 17).
    expectColour (on.getPixelAt (9, 11), 0xFFF7F7F7, "on");
    expectColour (on.getPixelAt (7 + 5, 9 + 8), 0xFF18181A, "tick");

    // Any other toggle keeps the framework's drawing.
    toggle.setComponentID ({});
    // The toggle is still on, so the ID is the only thing that changed between the two images.
    EXPECT_FALSE (sameImage (draw (), on));
}

TEST_F (ThemeDrawing, PanelCard)
{
    // A card without width draws nothing, not even a line for its outline.
    EXPECT_EQ (inked (paint (20, 20, [] (juce::Graphics& g) { studio::drawPanelCard (g, {2, 2, 0, 10}, false); }),
                      {0, 0, 20, 20}),
               0);
    // The two cards differ only in the highlight flag, so the change in outline colour comes from
    // it alone.
    const auto plain = paint (40, 20, [] (juce::Graphics& g) { studio::drawPanelCard (g, {0, 0, 40, 20}, false); });
    const auto lit = paint (40, 20, [] (juce::Graphics& g) { studio::drawPanelCard (g, {0, 0, 40, 20}, true); });
    expectColour (plain.getPixelAt (20, 10), 0xFF111113, "well");
    expectColour (plain.getPixelAt (20, 0), 0xFF363639, "outline");
    expectColour (lit.getPixelAt (20, 0), 0xFF505054, "highlighted outline");
}
