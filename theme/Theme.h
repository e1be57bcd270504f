#pragma once

#include "theme/Icons.h"
#include "theme/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace studio
{
/** The application's dark look-and-feel: colour scheme, explicit colours and
    the two fonts. One instance is made the default look-and-feel before any
    window exists.

    The text font is "Segoe UI" and the monospaced font "Consolas". Where those
    typefaces are not installed, the theme answers for them itself: the text font
    comes from the Open Sans faces embedded in the program (a real semibold style
    included) and "Consolas" from the embedded DejaVu Sans Mono; both take the
    symbols they lack from the embedded DejaVu Sans. Installing a
    missing family as the default sans-serif name would make every text vanish
    on Linux, so that name is only set when the family exists. */
class Theme : public juce::LookAndFeel_V4
{
public:
    Theme ();
    ~Theme () override;

    // Style keys a component sets to choose a drawing (see each override).
    static constexpr const char* styleProperty = "studioStyle"; // button: 1 primary, 2 tab
    static constexpr const char* chipProperty = "studioChip";   // label: 1 fitted chip, 2 full chip, 3 status dot

    /** Rounded faces: "mapping-active" yellow, primary (light face or
        "studioStyle" 1) without outline, tabs ("studioStyle" 2) flat until
        hovered, pressed, selected or focused; disabled faces fade toward the
        window background. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;

    /** Semibold text font sized from the button or box height (14 to 16). */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** "mapping-active": dot and centred caption in dark ink; "ui-glyph-<icon>":
        the icon alone; "ui-icon-<icon>": the icon before the caption, when the
        button is wide and tall enough; everything else the classic drawing. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    /** The "ui-cc4" switch: a face with a check box and caption. Other toggles
        keep the framework's drawing. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    /** "library-search": a rounded field with a magnifier. */
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    /** The plain text font at 15. */
    juce::Font getPopupMenuFont () override;

    /** A rounded well with a chevron; a transparent background draws only the
        outline and the arrow. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    /** Combo box captions fitted to one line; "studioChip" labels as chips or
        with a status dot; others the classic drawing. */
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** Horizontal sliders: a thin track, a round thumb and, for
        "transport-progress" and "inspector-slider", the played part. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    /** Monospaced text boxes drawn as full chips. */
    juce::Label* createSliderTextBox (juce::Slider&) override;
    /** "inspector-slider": caption row on top with the value box at its right,
        the track below. */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    /** Resolves the default sans-serif name and "Segoe UI" to the embedded faces
        when "Segoe UI" is missing, and "Consolas" and the monospaced default to
        the embedded monospaced face when "Consolas" is missing. Everything else
        is the framework's choice. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** True when the family is installed on this system (cached list). */
    static bool isTypefaceInstalled (const juce::String& family);

    /** "Consolas" when installed, else the platform's monospaced default name. */
    static juce::String monospacedTypefaceName ();

private:
    juce::Typeface::Ptr embeddedFaceForStyle (const juce::String& style) const;

    juce::Typeface::Ptr regularFace, semiboldFace, boldFace, monoFace;
    bool useEmbeddedSans = false;
    bool mapConsolas = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Theme)
};

/** The text font at the given height, plain when the style is empty, otherwise
    with that style name ("Semibold", "Bold"). */
juce::Font textFont (float height, const juce::String& style = {});

/** The text font at the given height with the style "Semibold". */
juce::Font themeFont (float height);

/** The monospaced font ("Consolas") at the given height, plain. */
juce::Font monoFont (float height);

/** The chip and well face: filled with the well colour at a corner radius of
    min(height / 2, 5), with a 1 px outline (lighter when highlighted). Draws
    nothing for a non-positive width or height. */
void drawPanelCard (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);

/** A rounded card: filled with the colour at the alpha and corner radius, with a
    1 px outline in the outline colour on the rectangle inset by half a pixel.
    Draws nothing for a non-positive width or height. */
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float cornerRadius, float alpha);
} // namespace studio
