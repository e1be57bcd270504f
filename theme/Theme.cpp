/*
 * Supplies the program's look: default colours, typefaces, and the painting of buttons, toggles,
 * text fields, combo boxes, labels and sliders. The constructor settles colours and fonts first;
 * afterwards JUCE calls the draw and layout overrides as components repaint. Those overrides
 * choose a special appearance by component ID or by an integer property on the component, and hand
 * most unrecognised cases to the JUCE base classes. Font helpers ask only for a family name and
 * style, and getTypefaceForFont turns that request into an embedded face when the system font is
 * absent. The helpers rely on this, so the theme has to be the default look and feel for the
 * embedded faces to be found.
 */
#include "theme/Theme.h"

#include "theme/Typefaces.h"

#include "BinaryData.h"

namespace studio
{
namespace
{
// The embedded faces lack some symbols the program shows (the refresh arrow,
// arrows in general); DejaVu Sans answers for those.
juce::Typeface::Ptr embeddedFace (const char* data, int size)
{
    // Each face gets the same single fallback, the monospaced one included. BinaryData gives sizes
    // as int, hence the casts.
    return BundledTypeface::create ({data, (size_t)size}, {{BinaryData::DejaVuSans_ttf, (size_t)BinaryData::DejaVuSans_ttfSize}});
}

// The system font list is read on the first call and then kept, so a font installed while the
// program runs is not noticed. It also means the constructor and monospacedTypefaceName get the
// same answer about Consolas.
const juce::StringArray& installedTypefaceNames ()
{
    static const juce::StringArray names = juce::Font::findAllTypefaceNames ();
    return names;
}
} // namespace

// The order matters here. Setting the scheme makes LookAndFeel_V4 reset its colour table, so the
// explicit colours have to come after it or they would be overwritten.
Theme::Theme ()
{
    using namespace palette;
    // The nine values are positional: window, widget and menu background, outline, default text,
    // default fill, highlighted text, highlighted fill, menu text.
    setColourScheme ({juce::Colour (windowBackground), juce::Colour (widgetBackground), juce::Colour (headerBackground),
                      juce::Colour (outline), juce::Colour (text), juce::Colour (focus), juce::Colour (text),
                      juce::Colour (active), juce::Colour (text)});

    // With Segoe UI present the generic sans-serif name is simply pointed at it, and no embedded
    // sans face is loaded.
    if (isTypefaceInstalled ("Segoe UI"))
    {
        setDefaultSansSerifTypefaceName ("Segoe UI");
    }
    else
    {
        regularFace = embeddedFace (BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
        semiboldFace = embeddedFace (BinaryData::OpenSansSemibold_ttf, BinaryData::OpenSansSemibold_ttfSize);
        boldFace = embeddedFace (BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);
        // All three weights or none: if one fails to load, every sans request goes to the base
        // class, so embeddedFaceForStyle is not asked for a face that is null.
        useEmbeddedSans = regularFace != nullptr && semiboldFace != nullptr && boldFace != nullptr;
    }
    // Decided separately from the sans face, since a system may have one of the two families and
    // not the other.
    mapConsolas = !isTypefaceInstalled ("Consolas");
    if (mapConsolas)
        monoFace = embeddedFace (BinaryData::DejaVuSansMono_ttf, BinaryData::DejaVuSansMono_ttfSize);

    // Faces resolved before this theme existed must not be reused.
    juce::Typeface::clearTypefaceCache ();

    // Defaults for components that set no colour of their own. Slider track and background are the
    // same colour here, so the filled part of a slider shows up only where the slider overrides
    // one of them.
    const std::pair<int, juce::uint32> explicitColours[] = {
        {juce::ResizableWindow::backgroundColourId, windowBackground},
        {juce::Label::textColourId, text},
        {juce::TextButton::buttonColourId, widgetBackground},
        {juce::TextButton::buttonOnColourId, active},
        {juce::TextButton::textColourOffId, text},
        {juce::TextButton::textColourOnId, text},
        {juce::ToggleButton::textColourId, text},
        {juce::ToggleButton::tickColourId, light},
        {juce::ToggleButton::tickDisabledColourId, textDim},
        {juce::ComboBox::backgroundColourId, well},
        {juce::ComboBox::textColourId, text},
        {juce::ComboBox::outlineColourId, outline},
        {juce::ComboBox::arrowColourId, textDim},
        {juce::PopupMenu::backgroundColourId, headerBackground},
        {juce::PopupMenu::textColourId, text},
        {juce::PopupMenu::highlightedBackgroundColourId, active},
        {juce::PopupMenu::highlightedTextColourId, text},
        {juce::TextEditor::highlightColourId, active},
        {juce::TextEditor::highlightedTextColourId, text},
        {juce::Slider::trackColourId, track},
        {juce::Slider::thumbColourId, light},
        {juce::Slider::backgroundColourId, track},
        {juce::Slider::textBoxTextColourId, text},
        {juce::Slider::textBoxBackgroundColourId, well},
        {juce::Slider::textBoxOutlineColourId, outline},
        {juce::TextEditor::backgroundColourId, well},
        {juce::TextEditor::textColourId, text},
        {juce::TextEditor::outlineColourId, outline},
        {juce::TextEditor::focusedOutlineColourId, focus},
        {juce::ScrollBar::thumbColourId, track},
        {juce::ListBox::backgroundColourId, listBackground},
        {juce::ListBox::textColourId, text},
        {juce::TooltipWindow::backgroundColourId, headerBackground},
        {juce::TooltipWindow::textColourId, text},
        {juce::TooltipWindow::outlineColourId, outline},
    };
    for (const auto& [id, argb] : explicitColours)
        setColour (id, juce::Colour (argb));
}

Theme::~Theme ()
{
    // The cache may hold the embedded faces under the generic names.
    juce::Typeface::clearTypefaceCache ();
}

namespace
{
// Semibold at 70% of the control's height, held between 14 and 16. A 20 px control gives 14, 22 px
// gives 15.4, and 23 px or more gives 16.
juce::Font controlFont (int height)
{
    return themeFont (juce::jlimit (14.0f, 16.0f, (float)height * 0.7f));
}
} // namespace

juce::Font Theme::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return controlFont (buttonHeight);
}

juce::Font Theme::getComboBoxFont (juce::ComboBox& box)
{
    // The same rule as in positionComboBoxText and the placeholder text, so the three agree in
    // size.
    return controlFont (box.getHeight ());
}


juce::Font Theme::getPopupMenuFont ()
{
    return textFont (15.0f);
}

namespace
{
constexpr float radius = 6.0f;

juce::Colour argb (juce::uint32 value)
{
    return juce::Colour (value);
}

// A property that was never set reads as 0, so 0 has to keep meaning "no special style" for both
// buttons and labels.
int intProperty (const juce::Component& c, const char* name)
{
    return (int)c.getProperties ().getWithDefault (name, 0);
}

/** Width of a single line of text as the glyphs lay it out. */
float lineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // A count of -1 takes in all glyphs, and the last argument counts white space too, so trailing
    // spaces add to the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth ();
}

// Puts the centre line of a 1 px stroke on pixel centres so it stays sharp. A 100 x 24 box at the
// origin becomes 99 x 23 at (0.5, 0.5). An empty box comes out with a negative size, which the
// callers or drawPanelCard reject.
juce::Rectangle<float> halfPixelInset (juce::Rectangle<float> r)
{
    return {r.getX () + 0.5f, r.getY () + 0.5f, r.getWidth () - 1.0f, r.getHeight () - 1.0f};
}
} // namespace

// Tries three cases in turn: the "mapping-active" ID, style 2 (tabs), then ordinary buttons. Only
// ordinary buttons use the background colour passed in as their face; a tab merely compares it
// with the active colour.
void Theme::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                  bool highlighted, bool down)
{
    const auto r = halfPixelInset (button.getLocalBounds ().toFloat ());
    if (r.getWidth () <= 0.0f || r.getHeight () <= 0.0f)
        return;

    // Tested before any style, so a button in this state looks the same whatever its style, focus
    // or enabled state. It gets no outline.
    if (button.getComponentID () == "mapping-active")
    {
        auto face = argb (palette::learn);
        face = down ? face.darker (0.15f) : highlighted ? face.brighter (0.14f) : face;
        g.setColour (face);
        g.fillRoundedRectangle (r, radius);
        return;
    }

    const int style = intProperty (button, styleProperty);
    // A button counts as primary through style 1 or by having exactly the light palette colour as
    // its background, so changing that colour slightly also changes how it is drawn.
    const bool primary = backgroundColour.getARGB () == palette::light || style == 1;
    const bool focused = button.hasKeyboardFocus (true);
    bool hover = highlighted;

    if (style == 2)
    {
        // Either the toggle state or a background equal to the active colour marks the tab as
        // current. An idle tab that is not current paints nothing, which lets the page behind show
        // through.
        const bool active = button.getToggleState () || backgroundColour.getARGB () == palette::active;
        if (!active && !highlighted && !down && !focused)
            return;

        auto fill = active ? argb (palette::active) : argb (palette::outline).withAlpha (0.75f);
        fill = down ? fill.darker (0.15f) : (highlighted && active) ? fill.brighter (0.06f) : fill;
        g.setColour (fill);
        g.fillRoundedRectangle (r, radius);
        // The tab outline lightens for every inactive tab that shows at all.
        hover = !active;
    }
    else
    {
        auto c = backgroundColour;
        // Pressed wins over hover. A primary face is already near white, so hover darkens it;
        // other faces move 85% of the way to the outline colour.
        if (down)
            c = c.darker (0.12f);
        else if (highlighted)
            c = primary ? c.darker (0.06f) : c.interpolatedWith (argb (palette::outline), 0.85f);
        // Applied last, so a disabled face fades 60% towards the window background whatever was
        // mixed in before.
        if (!button.isEnabled ())
            c = c.interpolatedWith (argb (palette::windowBackground), 0.6f);
        g.setColour (c);
        g.fillRoundedRectangle (r, radius);
        // Primary buttons end here and so have no outline, not even with keyboard focus.
        if (primary)
            return;
    }

    // Focus takes precedence over hover.
    const auto outline = focused ? argb (palette::focus).withAlpha (0.7f)
                                 : hover ? argb (palette::hoverOutline) : argb (palette::outline);
    g.setColour (outline);
    g.drawRoundedRectangle (r, radius, 1.0f);
}

// The component ID selects the layout: a learn marker with text, a lone glyph, an icon with a
// caption, or plain text from the base class.
void Theme::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto colour = button.findColour (button.getToggleState () ? juce::TextButton::textColourOnId
                                                                    : juce::TextButton::textColourOffId)
                            .withMultipliedAlpha (button.isEnabled () ? 1.0f : 0.48f);
    const auto b = button.getLocalBounds ();
    const auto& id = button.getComponentID ();
    const int innerHeight = juce::jmax (b.getHeight () - 2, 0);

    if (id == "mapping-active")
    {
        // The slot for the 8 px dot is 15 px wide, or less on a narrow button. On a 100 x 24
        // button the dot sits at (8, 8), the text starts at 20 and is 75 px wide.
        const int slot = juce::jmin (juce::jmax (b.getWidth () - 10, 0), 15);
        g.setColour (argb (palette::ink));
        g.fillEllipse ((float)(b.getX () + 5 + (slot - 8) / 2), (float)(b.getY () + 1 + (innerHeight - 8) / 2), 8.0f,
                       8.0f);
        g.setFont (themeFont (15.0f));
        const int left = b.getX () + 5 + slot;
        g.drawFittedText (button.getButtonText (), {left, b.getY () + 1, b.getRight () - 5 - left, innerHeight},
                          juce::Justification::centred, 1);
        return;
    }

    // The 9 characters of the prefix are cut off and the rest is the icon name, so "ui-glyph-next"
    // draws "next". The button's text is not drawn, and with an unknown name the button stays
    // blank.
    if (id.startsWith ("ui-glyph-"))
    {
        drawIcon (g, id.substring (9),
                  {(float)b.getX () + (float)(b.getWidth () - 12) / 2.0f,
                   (float)b.getY () + (float)(b.getHeight () - 12) / 2.0f, 12.0f, 12.0f},
                  colour);
        return;
    }

    const int innerWidth = juce::jmax (b.getWidth () - 8, 0);
    // The icon layout needs a button at least 42 px wide and 14 px high. A smaller one falls
    // through to plain text without an icon.
    if (id.startsWith ("ui-icon-") && innerWidth > 33 && innerHeight > 11)
    {
        const auto font = controlFont (b.getHeight ());
        const auto caption = button.getButtonText ();
        const int tw = (int)std::ceil (lineWidth (font, caption));
        // Icon (11), gap (5) and caption are centred as one block. With a 120 px button and a 40
        // px caption, the block is 56 wide and starts at 32, and the caption starts at 48. A
        // caption too long for the button gets the width that is left.
        const int m = juce::jmin (tw + 16, innerWidth);
        const int o = juce::jmin (m, 11);
        const int left = b.getX () + (innerWidth - m) / 2 + 4;

        const auto icon = id.substring (8);
        const auto iconColour = (icon == "star" || icon == "cymbal")
                                    ? argb (palette::gold).withMultipliedAlpha (button.isEnabled () ? 1.0f : 0.48f)
                                    : colour;
        // The pause bars depend on the caption being exactly "Pausa". If that wording changes,
        // this comparison has to change with it.
        drawIcon (g, icon,
                  {(float)left + (float)(o - 11) / 2.0f, (float)b.getY () + 1.0f + (float)(innerHeight - 11) / 2.0f,
                   11.0f, 11.0f},
                  iconColour, icon == "play" && caption == "Pausa");

        const int gap = juce::jmin (m - o, 5);
        g.setColour (colour);
        g.setFont (font);
        // The caption may be squeezed to 85% of its width before it is shortened.
        g.drawFittedText (caption, {left + o + gap, b.getY () + 1, (m - o) - gap, innerHeight},
                          juce::Justification::centredLeft, 1, 0.85f);
        return;
    }

    LookAndFeel_V2::drawButtonText (g, button, highlighted, down);
}

// Only the "ui-cc4" toggle is custom drawn, and its pressed state has no look of its own.
void Theme::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    if (button.getComponentID () != "ui-cc4")
    {
        LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
        return;
    }

    const auto b = button.getLocalBounds ();
    const auto face = halfPixelInset (b.toFloat ());
    if (face.getWidth () > 0.0f && face.getHeight () > 0.0f)
    {
        g.setColour (argb (highlighted ? palette::outline : palette::widgetBackground));
        g.fillRoundedRectangle (face, radius);
        g.setColour (argb (button.hasKeyboardFocus (true) ? palette::focus
                           : highlighted                   ? palette::hoverOutline
                                                           : palette::outline));
        g.drawRoundedRectangle (face, radius, 1.0f);
    }

    const int contentY = b.getY () + 2;
    const int contentHeight = juce::jmax (b.getHeight () - 4, 0);
    const int room = juce::jmax (b.getWidth () - 12, 0);
    // The 12 px box is centred in a 14 px slot after 6 px of padding. On a 100 x 24 button it
    // lands at (7, 6).
    const int slot = juce::jmin (room, 14);
    const bool on = button.getToggleState ();

    const float bx = (float)b.getX () + 6.0f + (float)(slot - 12) / 2.0f;
    const float by = (float)contentY + (float)(contentHeight - 12) / 2.0f;
    g.setColour (argb (on ? palette::light : palette::well));
    g.fillRoundedRectangle (bx, by, 12.0f, 12.0f, 3.0f);
    g.setColour (argb (on ? palette::light : palette::hoverOutline));
    // Inset by half a pixel and one pixel smaller, so the stroke stays within the 12 px box.
    g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, 11.0f, 11.0f, 3.0f, 1.0f);

    if (on)
    {
        juce::Path tick;
        tick.startNewSubPath (bx + 2.8f, by + 6.0f);
        tick.lineTo (bx + 5.4f, by + 8.8f);
        tick.lineTo (bx + 9.4f, by + 3.2f);
        g.setColour (argb (palette::ink));
        g.strokePath (tick, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Leaves up to 4 px after the slot: 6 + 14 + 4 puts the text at 24 on a button of normal
    // width. From there it may run to the right edge.
    const int textX = b.getX () + 6 + slot + juce::jmin (room - slot, 4);
    g.setColour (button.findColour (juce::ToggleButton::textColourId)
                     .withMultipliedAlpha (button.isEnabled () ? 1.0f : 0.45f));
    g.setFont (themeFont (16.0f));
    g.drawFittedText (button.getButtonText (), {textX, contentY, b.getRight () - textX, contentHeight},
                      juce::Justification::centredLeft, 1, 0.82f);
}

void Theme::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (editor.getComponentID () != "library-search")
    {
        LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
        return;
    }
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // Uses the same radius as the outline drawn by drawTextEditorOutline, so fill and border meet
    // at the corners.
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, radius);
}

void Theme::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (editor.getComponentID () != "library-search")
    {
        LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
        return;
    }
    g.setColour (argb (editor.hasKeyboardFocus (true)     ? palette::focus
                       : editor.isMouseOverOrDragging (true) ? palette::hoverOutline
                                                             : palette::outline));
    g.drawRoundedRectangle (0.5f, 0.5f, (float)juce::jmax (width - 1, 0), (float)juce::jmax (height - 1, 0), radius,
                            1.0f);
    // The icon covers x from 7 to 18. Nothing here moves the text aside, so the editor's own
    // indent has to leave that space free.
    drawIcon (g, "search", {7.0f, (float)(height - 11) / 2.0f, 11.0f, 11.0f}, argb (palette::textDim));
}

// The button rectangle that JUCE passes in is ignored; the arrow is placed from the right edge
// instead.
void Theme::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                          juce::ComboBox& box)
{
    const float w = (float)juce::jmax (width - 1, 0);
    const float h = (float)juce::jmax (height - 1, 0);
    if (w <= 0.0f || h <= 0.0f)
        return;

    const juce::Rectangle<float> r (0.5f, 0.5f, w, h);
    const bool over = box.isMouseOverOrDragging (true);

    const auto background = box.findColour (juce::ComboBox::backgroundColourId);
    // A transparent background colour means no face at all, which lets a combo box sit flat on its
    // parent.
    if (!background.isTransparent ())
    {
        g.setColour (isButtonDown ? background.brighter (0.12f)
                     : over       ? background.interpolatedWith (argb (palette::outline), 0.5f)
                                  : background);
        g.fillRoundedRectangle (r, radius);
    }

    const auto outline = box.findColour (juce::ComboBox::outlineColourId);
    if (box.hasKeyboardFocus (true))
        g.setColour (argb (palette::focus));
    else if (!outline.isTransparent ())
        g.setColour (over ? argb (palette::hoverOutline) : outline);
    // A transparent outline hides the border, but keyboard focus still draws one.
    if (box.hasKeyboardFocus (true) || !outline.isTransparent ())
        g.drawRoundedRectangle (r, radius, 1.0f);

    const float fw = (float)width;
    const float mid = (float)height / 2.0f;
    juce::Path arrow;
    // The arrow spans from 16.2 to 9.8 px before the right edge. The label set in
    // positionComboBoxText ends 20 px before it, so the two do not overlap; change them together.
    arrow.startNewSubPath (fw - 16.2f, mid - 1.6f);
    arrow.lineTo (fw - 13.0f, mid + 1.8f);
    arrow.lineTo (fw - 9.8f, mid - 1.6f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled () ? 1.0f : 0.35f));
    g.strokePath (arrow, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void Theme::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto font = controlFont (box.getHeight ());
    // The label is 1.7 times the font height, but leaves at least 2 px of the box free. A 24 px
    // box gives a 22 px label at y 1, and a 40 px box gives 27 px at y 6.
    const int d = juce::jmin ((int)(font.getHeight () * 1.7f), box.getHeight () - 2);
    label.setBounds (4, (box.getHeight () - d) / 2, box.getWidth () - 24, d);
    label.setFont (font);
}

void Theme::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.62f));
    g.setFont (controlFont (box.getHeight ()));
    // Uses the label's bounds within the box, not its local ones, because this paints in the box's
    // coordinates. That puts the placeholder where the chosen text would appear.
    g.drawFittedText (box.getTextWhenNothingSelected (), label.getBorderSize ().subtractedFrom (label.getBounds ()),
                      label.getJustificationType (), 1, 0.9f);
}

// Handles combo box labels first, then the chip property: 1 is a card that hugs its text, 2 a card
// over the full label, 3 a dot with text. Other labels go to the base class.
void Theme::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto textColour =
        label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled () ? 1.0f : 0.5f);
    const auto bounds = label.getLocalBounds ();
    const bool editing = label.isBeingEdited ();

    // The combo box has already painted its face and border, so only the text is added here.
    if (!editing && dynamic_cast<juce::ComboBox*> (label.getParentComponent ()) != nullptr)
    {
        g.setColour (textColour);
        g.setFont (getLabelFont (label));
        g.drawFittedText (label.getText (), label.getBorderSize ().subtractedFrom (bounds),
                          label.getJustificationType (), 1, 0.9f);
        return;
    }

    const int chip = intProperty (label, chipProperty);
    if (chip != 1 && chip != 2 && chip != 3)
    {
        LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const auto font = getLabelFont (label);

    if (chip == 3)
    {
        auto rest = bounds;
        // The dot is 6 px wide with a faint 10 px halo that just fills the strip. After another 3
        // px the text starts at 13. Dot, halo and text share the label's text colour, so one
        // colour change recolours the whole.
        const auto strip = rest.removeFromLeft (juce::jmin (rest.getWidth (), 10));
        const juce::Rectangle<float> dot ((float)strip.getX () + (float)(strip.getWidth () - 6) / 2.0f,
                                          (float)strip.getY () + (float)(strip.getHeight () - 6) / 2.0f, 6.0f, 6.0f);
        g.setColour (textColour.withMultipliedAlpha (0.22f));
        g.fillEllipse (dot.expanded (2.0f));
        g.setColour (textColour);
        g.fillEllipse (dot);
        rest.removeFromLeft (juce::jmin (rest.getWidth (), 3));
        g.setFont (font);
        g.drawFittedText (label.getText (), rest, juce::Justification::centredLeft, 1, 0.9f);
        return;
    }

    // While editing, only the highlighted card is painted; the editor inside the label shows the
    // text.
    if (editing)
    {
        drawPanelCard (g, halfPixelInset (bounds.toFloat ()), true);
        return;
    }

    const auto text = label.getText ();
    // An empty chip vanishes completely, card included.
    if (text.isEmpty ())
        return;

    auto area = bounds;
    if (chip == 1)
    {
        // The text width plus 8 px on each side, limited to the label: 40 px of text makes a 56 px
        // card. The label's justification then decides which side the card sits on.
        const int w = juce::jmin ((int)std::ceil (lineWidth (font, text)) + 16, bounds.getWidth ());
        const auto just = label.getJustificationType ();
        if (just.testFlags (juce::Justification::right))
            area = bounds.withLeft (bounds.getRight () - w);
        else if (just.testFlags (juce::Justification::horizontallyCentred))
            area = bounds.withSizeKeepingCentre (w, bounds.getHeight ()).withY (bounds.getY ());
        else
            area = bounds.withWidth (w);
    }

    drawPanelCard (g, halfPixelInset (area.toFloat ()), false);

    const juce::Rectangle<int> textArea (area.getX () + 4, area.getY () + 1, area.getWidth () - 8,
                                         area.getHeight () - 2);
    if (textArea.getWidth () <= 0 || textArea.getHeight () <= 0)
        return;

    // The clip is confined to the text area so glyphs cannot paint over the card's border, and it
    // is restored on return.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (textArea);
    g.setColour (textColour);
    // Keeps the font at least 1 px lower than its area: an 18 px high chip leaves 16 px, so the
    // font is at most 15.
    g.setFont (font.withHeight (juce::jmin (font.getHeight (), (float)textArea.getHeight () - 1.0f)));
    g.drawFittedText (text, textArea, juce::Justification::centred, 1, 0.8f);
}

void Theme::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                              juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal || width <= 0 || height <= 0)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                          slider);
        return;
    }

    const bool enabled = slider.isEnabled ();
    // This is the thumb radius. It follows the height up to 6.5, or 7 under the mouse, so the
    // growth on hover is visible only from a height of 19 px; below that 36% of the height is the
    // smaller value.
    const float t = juce::jmin ((float)height * 0.36f, enabled && slider.isMouseOverOrDragging () ? 7.0f : 6.5f);
    // The track is shortened by the thumb radius at both ends so the thumb stays inside the
    // slider. If nothing is left between the ends, nothing is drawn.
    const float x1 = (float)x + t;
    const float x2 = (float)(x + width) - t;
    if (!(x1 < x2))
        return;

    const float centreY = (float)y + (float)height / 2.0f;
    const auto bar = [&] (float from, float to) { return juce::Rectangle<float> (from, centreY - 2.0f, to - from, 4.0f); };

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (bar (x1, x2), 2.0f);

    const float px = juce::jlimit (x1, x2, sliderPos);
    const auto& id = slider.getComponentID ();
    // Only these two IDs get a filled part, and it is left out at the minimum value. Other sliders
    // show a plain track with a thumb.
    if ((id == "transport-progress" || id == "inspector-slider") && px > x1 &&
        slider.getValue () > slider.getMinimum ())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (enabled ? 1.0f : 0.4f));
        g.fillRoundedRectangle (bar (x1, px), 2.0f);
    }

    g.setColour (slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (enabled ? 1.0f : 0.4f));
    g.fillEllipse (px - t, centreY - t, 2.0f * t, 2.0f * t);
}

juce::Label* Theme::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (monoFont (14.0f));
    // Chip style 2 sends the value box through drawLabel's full-width card, including the
    // highlighted card while a value is typed.
    label->getProperties ().set (chipProperty, 2);
    return label;
}

// For "inspector-slider" the value box goes into a strip at the top right and the track takes the
// full width below it. At 200 x 40 the strip is 23 high, the box is 76 x 21 at (124, 1), and the
// track area is 17 high from y 23.
juce::Slider::SliderLayout Theme::getSliderLayout (juce::Slider& slider)
{
    if (slider.getComponentID () != "inspector-slider")
        return LookAndFeel_V2::getSliderLayout (slider);

    const auto b = slider.getLocalBounds ();
    const int c = juce::jmin (b.getHeight (), b.getHeight () < 38 ? 21 : 23);
    // Half the width, up to 76 px, so on narrow sliders the left half of the strip stays free.
    const int f = juce::jmin (juce::jmin (b.getWidth () / 2, 76), b.getWidth ());

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = {b.getX (), b.getY () + c, b.getWidth (), b.getHeight () - c};
    layout.textBoxBounds = {b.getX () + b.getWidth () - f, b.getY () + 1, f, juce::jmax (c - 2, 0)};
    return layout;
}

void drawPanelCard (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted)
{
    if (area.getWidth () <= 0.0f || area.getHeight () <= 0.0f)
        return;

    // The corner is at most half the height, so a very low card becomes a pill shape.
    const float corner = juce::jmin (area.getHeight () * 0.5f, 5.0f);
    g.setColour (juce::Colour (palette::well));
    g.fillRoundedRectangle (area, corner);

    // The stroke is centred half a pixel inside the area, which keeps the border from spilling
    // over the fill.
    const juce::Rectangle<float> edge (area.getX () + 0.5f, area.getY () + 0.5f,
                                       juce::jmax (area.getWidth () - 1.0f, 0.0f),
                                       juce::jmax (area.getHeight () - 1.0f, 0.0f));
    g.setColour (juce::Colour (highlighted ? palette::hoverOutline : palette::outline));
    g.drawRoundedRectangle (edge, corner, 1.0f);
}

// JUCE asks here when it needs the typeface for a font. The generic name and the Windows name are
// both matched, so code that asks for "Segoe UI" or "Consolas" directly also gets the embedded
// face where that family is missing.
juce::Typeface::Ptr Theme::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName ();

    if (useEmbeddedSans && (name == juce::Font::getDefaultSansSerifFontName () || name == "Segoe UI"))
        return embeddedFaceForStyle (font.getTypefaceStyle ());

    if (mapConsolas && monoFace != nullptr &&
        (name == "Consolas" || name == juce::Font::getDefaultMonospacedFontName ()))
        return monoFace;

    return LookAndFeel_V4::getTypefaceForFont (font);
}

// The semibold test has to come first, because "Semibold" also contains "bold" and would otherwise
// get the bold face. "Bold Italic" gives bold, while "Italic" or an unknown style gives regular.
juce::Typeface::Ptr Theme::embeddedFaceForStyle (const juce::String& style) const
{
    // Style names differ in case between font families ("Semibold", "SemiBold").
    if (style.containsIgnoreCase ("semibold") || style.containsIgnoreCase ("demibold") ||
        style.containsIgnoreCase ("medium"))
        return semiboldFace;
    if (style.containsIgnoreCase ("bold") || style.containsIgnoreCase ("black") || style.containsIgnoreCase ("heavy"))
        return boldFace;
    return regularFace;
}

bool Theme::isTypefaceInstalled (const juce::String& family)
{
    // The last argument makes the comparison ignore case.
    return installedTypefaceNames ().contains (family, true);
}

// Without Consolas this returns the generic monospaced name, which getTypefaceForFont maps to the
// embedded face if that was loaded.
juce::String Theme::monospacedTypefaceName ()
{
    return isTypefaceInstalled ("Consolas") ? juce::String ("Consolas") : juce::Font::getDefaultMonospacedFontName ();
}

// An empty style means plain. Any other style is passed on by name and, with the embedded faces in
// use, is resolved in embeddedFaceForStyle.
juce::Font textFont (float height, const juce::String& style)
{
    if (style.isEmpty ())
        return juce::Font (juce::Font::getDefaultSansSerifFontName (), height, juce::Font::plain);
    return juce::Font (juce::Font::getDefaultSansSerifFontName (), style, height);
}

juce::Font themeFont (float height)
{
    return textFont (height, "Semibold");
}

juce::Font monoFont (float height)
{
    return juce::Font (Theme::monospacedTypefaceName (), height, juce::Font::plain);
}

// The alpha argument replaces whatever alpha the colour had and affects the fill only; the outline
// stays opaque. Unlike drawPanelCard, the corner radius is used as given.
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float cornerRadius, float alpha)
{
    if (area.getWidth () <= 0.0f || area.getHeight () <= 0.0f)
        return;

    g.setColour (colour.withAlpha (alpha));
    g.fillRoundedRectangle (area, cornerRadius);

    const juce::Rectangle<float> edge (area.getX () + 0.5f, area.getY () + 0.5f,
                                       juce::jmax (area.getWidth () - 1.0f, 0.0f),
                                       juce::jmax (area.getHeight () - 1.0f, 0.0f));
    g.setColour (juce::Colour (palette::outline));
    g.drawRoundedRectangle (edge, cornerRadius, 1.0f);
}
} // namespace studio
