#include "app/FitContent.h"

#include "app/WindowPlacement.h"
#include "theme/Palette.h"

namespace tiskalon_window
{
FitContent::FitContent ()
{
    // Both fill all they cover: a repaint inside the page then paints nothing behind it.
    setOpaque (true);
    tabs.setOpaque (true);
    addAndMakeVisible (tabs);
}

void FitContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (studio::palette::windowBackground));
}

void FitContent::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();
    const double s = contentScale (w, h);
    if (s <= 0.0)
        return;

    // The tabs get a logical size that the transform brings back to the real one.
    tabs.setBounds (0, 0, (int)(w / s + 0.5), (int)(h / s + 0.5));
    tabs.setTransform (juce::AffineTransform::scale ((float)s));
}
} // namespace tiskalon_window
