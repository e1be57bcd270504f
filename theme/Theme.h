#pragma once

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
    included) and "Consolas" from the platform's monospaced default. Installing a
    missing family as the default sans-serif name would make every text vanish
    on Linux, so that name is only set when the family exists. */
class Theme : public juce::LookAndFeel_V4
{
public:
    Theme ();
    ~Theme () override;

    /** Semibold text font sized from the button or box height (14 to 16). */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    /** The plain text font at 15. */
    juce::Font getPopupMenuFont () override;

    /** Resolves the default sans-serif name and "Segoe UI" to the embedded faces
        when "Segoe UI" is missing, and "Consolas" to the monospaced default when
        it is missing. Everything else is the framework's choice. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** True when the family is installed on this system (cached list). */
    static bool isTypefaceInstalled (const juce::String& family);

    /** "Consolas" when installed, else the platform's monospaced default name. */
    static juce::String monospacedTypefaceName ();

private:
    juce::Typeface::Ptr embeddedFaceForStyle (const juce::String& style) const;

    juce::Typeface::Ptr regularFace, semiboldFace, boldFace;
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

/** A rounded card: filled with the colour at the alpha and corner radius, with a
    1 px outline in the outline colour on the rectangle inset by half a pixel.
    Draws nothing for a non-positive width or height. */
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float cornerRadius, float alpha);
} // namespace studio
