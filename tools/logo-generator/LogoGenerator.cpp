// Renders the application logo: a crash cymbal over a drum on a dark tile, in
// the theme's palette. Shapes are bold so that the mark still reads at 36 x 36.
//
//   logo-generator [output.png]      (default: resources/logo.png)

#include "theme/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using namespace studio::palette;
constexpr int logoSize = 1024;

juce::Colour col (juce::uint32 argb)
{
    return juce::Colour (argb);
}

void drawTile (juce::Graphics& g)
{
    const juce::Rectangle<float> tile (40.0f, 40.0f, 944.0f, 944.0f);
    g.setGradientFill (juce::ColourGradient (col (widgetBackground), 0.0f, 40.0f, col (well), 0.0f, 984.0f, false));
    g.fillRoundedRectangle (tile, 210.0f);
    g.setColour (col (outline));
    g.drawRoundedRectangle (tile.reduced (6.0f), 204.0f, 12.0f);
}

void drawDrum (juce::Graphics& g)
{
    const float cx = 512.0f, rx = 300.0f, ry = 84.0f;
    const float topY = 590.0f, bottomY = 820.0f;
    // Arc angles run clockwise from 12 o'clock: left side to right side through the bottom.
    const float left = 1.5f * juce::MathConstants<float>::pi, right = juce::MathConstants<float>::halfPi;

    // Shell: the band between the two ellipses, lit from the left.
    juce::Path shell;
    shell.startNewSubPath (cx - rx, topY);
    shell.lineTo (cx - rx, bottomY);
    shell.addCentredArc (cx, bottomY, rx, ry, 0.0f, left, right, false);
    shell.lineTo (cx + rx, topY);
    shell.closeSubPath ();
    juce::ColourGradient shellFill (col (cyan).darker (0.55f), cx - rx, 0.0f, col (cyan).darker (0.6f), cx + rx, 0.0f,
                                    false);
    shellFill.addColour (0.32, col (cyan).brighter (0.25f));
    shellFill.addColour (0.55, col (cyan));
    g.setGradientFill (shellFill);
    g.fillPath (shell);

    // Lugs on the visible half of the shell.
    g.setColour (col (light).withAlpha (0.85f));
    for (float angle : {-1.1f, -0.45f, 0.2f, 0.85f})
    {
        const float x = cx + rx * std::sin (angle);
        const float dip = ry * std::cos (angle);
        g.fillRoundedRectangle ({x - 12.0f, topY + dip + 40.0f, 24.0f, 90.0f}, 11.0f);
    }

    // Bottom hoop.
    juce::Path bottomHoop;
    bottomHoop.addCentredArc (cx, bottomY, rx, ry, 0.0f, left, right, true);
    g.setColour (col (pink));
    g.strokePath (bottomHoop,
                  juce::PathStrokeType (26.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Head and top hoop.
    const juce::Rectangle<float> head (cx - rx, topY - ry, 2.0f * rx, 2.0f * ry);
    g.setGradientFill (
        juce::ColourGradient (col (light), cx - rx * 0.4f, topY - ry, col (textDim), cx + rx, topY + ry, false));
    g.fillEllipse (head);
    g.setColour (col (pink));
    g.drawEllipse (head, 26.0f);
}

void drawCymbal (juce::Graphics& g)
{
    const float cx = 512.0f, cy = 330.0f, rx = 390.0f, ry = 84.0f;
    const auto tilt = juce::AffineTransform::rotation (-0.16f, cx, cy);

    juce::Path disc;
    disc.addEllipse (cx - rx, cy - ry, 2.0f * rx, 2.0f * ry);
    juce::ColourGradient discFill (col (gold).brighter (0.45f), cx - rx, cy - ry, col (gold).darker (0.55f), cx + rx,
                                   cy + ry, false);
    discFill.addColour (0.45, col (gold));
    g.setGradientFill (discFill);
    g.fillPath (disc, tilt);

    // Tonal grooves and the edge, darker gold.
    g.setColour (col (gold).darker (0.7f).withAlpha (0.55f));
    for (float k : {0.72f, 0.48f})
    {
        juce::Path groove;
        groove.addEllipse (cx - rx * k, cy - ry * k, 2.0f * rx * k, 2.0f * ry * k);
        g.strokePath (groove, juce::PathStrokeType (9.0f), tilt);
    }
    g.setColour (col (gold).darker (0.9f));
    g.strokePath (disc, juce::PathStrokeType (10.0f), tilt);

    // Bell.
    juce::Path bell;
    bell.addEllipse (cx - 92.0f, cy - 52.0f, 184.0f, 88.0f);
    g.setGradientFill (juce::ColourGradient (col (gold).brighter (0.7f), cx - 60.0f, cy - 50.0f,
                                             col (gold).darker (0.3f), cx + 80.0f, cy + 40.0f, false));
    g.fillPath (bell, tilt);
}

void drawStand (juce::Graphics& g)
{
    // The rod from the cymbal's bell down behind the drum.
    g.setColour (col (focus));
    g.fillRoundedRectangle ({500.0f, 330.0f, 24.0f, 200.0f}, 12.0f);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    const juce::File output = juce::File::getCurrentWorkingDirectory ().getChildFile (
        argc > 1 ? juce::String (argv[1]) : juce::String ("resources/logo.png"));

    juce::Image logo (juce::Image::ARGB, logoSize, logoSize, true);
    {
        juce::Graphics g (logo);
        drawTile (g);
        drawStand (g);
        drawDrum (g);
        drawCymbal (g);
    }

    output.getParentDirectory ().createDirectory ();
    output.deleteFile ();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (!stream.openedOk () || !png.writeImageToStream (logo, stream))
    {
        std::cerr << "logo-generator: cannot write " << output.getFullPathName () << "\n";
        return 1;
    }
    std::cout << "wrote " << output.getFullPathName () << "\n";
    return 0;
}
