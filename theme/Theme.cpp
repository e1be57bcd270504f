#include "theme/Theme.h"

#include "BinaryData.h"

namespace studio
{
namespace
{
juce::Typeface::Ptr embeddedFace (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
}

const juce::StringArray& installedTypefaceNames ()
{
    static const juce::StringArray names = juce::Font::findAllTypefaceNames ();
    return names;
}
} // namespace

Theme::Theme ()
{
    using namespace palette;
    setColourScheme ({juce::Colour (windowBackground), juce::Colour (widgetBackground), juce::Colour (headerBackground),
                      juce::Colour (outline), juce::Colour (text), juce::Colour (focus), juce::Colour (text),
                      juce::Colour (active), juce::Colour (text)});

    if (isTypefaceInstalled ("Segoe UI"))
    {
        setDefaultSansSerifTypefaceName ("Segoe UI");
    }
    else
    {
        regularFace = embeddedFace (BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
        semiboldFace = embeddedFace (BinaryData::OpenSansSemibold_ttf, BinaryData::OpenSansSemibold_ttfSize);
        boldFace = embeddedFace (BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);
        useEmbeddedSans = regularFace != nullptr && semiboldFace != nullptr && boldFace != nullptr;
    }
    mapConsolas = !isTypefaceInstalled ("Consolas");

    // Faces resolved before this theme existed must not be reused.
    juce::Typeface::clearTypefaceCache ();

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
    return controlFont (box.getHeight ());
}

juce::Font Theme::getPopupMenuFont ()
{
    return textFont (15.0f);
}

juce::Typeface::Ptr Theme::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName ();

    if (useEmbeddedSans && (name == juce::Font::getDefaultSansSerifFontName () || name == "Segoe UI"))
        return embeddedFaceForStyle (font.getTypefaceStyle ());

    if (mapConsolas && name == "Consolas")
    {
        juce::Font mono (font);
        mono.setTypefaceName (juce::Font::getDefaultMonospacedFontName ());
        return juce::Font::getDefaultTypefaceForFont (mono);
    }

    return LookAndFeel_V4::getTypefaceForFont (font);
}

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
    return installedTypefaceNames ().contains (family, true);
}

juce::String Theme::monospacedTypefaceName ()
{
    return isTypefaceInstalled ("Consolas") ? juce::String ("Consolas") : juce::Font::getDefaultMonospacedFontName ();
}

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
