// Renders the application logo: a crash cymbal over a drum on a dark tile, in
// the theme's palette. Shapes are bold so that the mark still reads at 36 x 36.
//
//   logo-generator [--size N] [OUTPUT.png]   (default: 1024 px, resources/logo.png)
//   logo-generator --svg OUTPUT.svg
//
// The desktop icons are drawn at each of their sizes from the same shapes (a
// scaled-down bitmap would blur the small ones), and the scalable icon is the
// same drawing recorded as SVG.

#include "core/CommandLine.h"
#include "theme/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <map>
#include <sstream>

namespace
{
using namespace studio::palette;
// Side of the square design space. Every coordinate in the drawing functions below is in these
// units, and drawLogo scales them to the wanted size. At 256 pixels the factor is 0.25, so a 12
// unit line becomes 3 pixels.
constexpr int logoSize = 1024;

juce::Colour col (juce::uint32 argb)
{
    return juce::Colour (argb);
}

// The tile runs from 40 to 984 on both axes, leaving a 40 unit margin that stays unpainted. The
// gradient is vertical because both of its points have x = 0.
void drawTile (juce::Graphics& g)
{
    const juce::Rectangle<float> tile (40.0f, 40.0f, 944.0f, 944.0f);
    g.setGradientFill (juce::ColourGradient (col (widgetBackground), 0.0f, 40.0f, col (well), 0.0f, 984.0f, false));
    g.fillRoundedRectangle (tile, 210.0f);
    g.setColour (col (outline));
    // The line is 12 wide and centred on its path, so insetting by 6 puts its outer edge on the
    // tile's edge. The radius drops by the same 6, from 210 to 204, to keep the corners
    // concentric.
    g.drawRoundedRectangle (tile.reduced (6.0f), 204.0f, 12.0f);
}

// Paints back to front: shell, lugs, bottom hoop, head, top hoop. The head must follow the shell
// because the shell's path closes with a straight line at topY, which the head's ellipse hides.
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
    // With the last argument false the arc continues the current outline. It starts at (cx - rx,
    // bottomY), exactly where the line before it ended, and passes through the front of the lower
    // ellipse.
    shell.addCentredArc (cx, bottomY, rx, ry, 0.0f, left, right, false);
    shell.lineTo (cx + rx, topY);
    shell.closeSubPath ();
    juce::ColourGradient shellFill (col (cyan).darker (0.55f), cx - rx, 0.0f, col (cyan).darker (0.6f), cx + rx, 0.0f,
                                    false);
    // Positions are fractions of the shell's 600 unit width: 0.32 puts the brightest band at x =
    // 404, and 0.55 returns to plain cyan at x = 542.
    shellFill.addColour (0.32, col (cyan).brighter (0.25f));
    shellFill.addColour (0.55, col (cyan));
    g.setGradientFill (shellFill);
    g.fillPath (shell);

    // Lugs on the visible half of the shell.
    g.setColour (col (light).withAlpha (0.85f));
    // Angles are measured from the front centre of the drum. The sine gives the sideways position
    // and the cosine how far the front rim hangs below topY, so the lugs follow the curve. For
    // 0.2, x is about 572 and dip about 82, which puts the lug's top near y = 712.
    for (float angle : {-1.1f, -0.45f, 0.2f, 0.85f})
    {
        const float x = cx + rx * std::sin (angle);
        const float dip = ry * std::cos (angle);
        g.fillRoundedRectangle ({x - 12.0f, topY + dip + 40.0f, 24.0f, 90.0f}, 11.0f);
    }

    // Bottom hoop.
    juce::Path bottomHoop;
    // Here the arc starts its own sub-path and is left open, so only the front half of the hoop is
    // stroked.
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

// Each shape is built level around (cx, cy) and tilted when it is painted. The negative angle
// turns anticlockwise on a y-down canvas, lifting the right end by about 62 units. The tilt moves
// the shapes only; the gradients stay level.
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
    // Each factor shrinks both radii, so the grooves keep the disc's proportions: 0.72 gives about
    // 281 by 60.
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
    // The ellipse is centred 8 units above the disc's centre. Being painted after the grooves, it
    // covers the middle of the inner groove's far side.
    bell.addEllipse (cx - 92.0f, cy - 52.0f, 184.0f, 88.0f);
    g.setGradientFill (juce::ColourGradient (col (gold).brighter (0.7f), cx - 60.0f, cy - 50.0f,
                                             col (gold).darker (0.3f), cx + 80.0f, cy + 40.0f, false));
    g.fillPath (bell, tilt);
}

void drawStand (juce::Graphics& g)
{
    // The rod from the cymbal's bell down behind the drum.
    g.setColour (col (focus));
    // The rod ends at y = 530, below the top hoop's upper edge at 493, so the drum hides its lower
    // end and the cymbal its upper end. Both must therefore be painted after it.
    g.fillRoundedRectangle ({500.0f, 330.0f, 24.0f, 200.0f}, 12.0f);
}
/** A graphics context that records filled shapes as SVG, enough for the logo's
    drawing: solid and linear-gradient fills of paths, transforms and saved states.
    Clipping, images and text are not used by the logo and are ignored. */
class SvgContext final : public juce::LowLevelGraphicsContext
{
public:
    // One state is present from the start, and restoreState never removes the last one, so state()
    // can rely on a non-empty stack.
    explicit SvgContext (int sizeToUse) : size (sizeToUse) { states.push_back ({}); }

    // Gradients are collected apart from the shapes while drawing goes on, and are joined here
    // with the definitions first. The text holds whatever has been recorded up to this call.
    std::string document() const
    {
        std::ostringstream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << size << "\" height=\"" << size
            << "\" viewBox=\"0 0 " << size << " " << size << "\">\n<defs>\n"
            << defs.str() << "</defs>\n" << body.str() << "</svg>\n";
        return out.str();
    }

    bool isVectorDevice() const override { return true; }
    void setOrigin (juce::Point<int> o) override { addTransform (juce::AffineTransform::translation ((float) o.x, (float) o.y)); }
    // The new transform applies before the existing one, as JUCE expects. After a scale by 2,
    // setOrigin with (10, 0) takes x = 5 to (5 + 10) * 2 = 30.
    void addTransform (const juce::AffineTransform& t) override { state().transform = t.followedBy (state().transform); }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return { 0, 0, size, size }; }
    // Graphics asks this before it fills a path and drops the path when the answer is true.
    bool isClipEmpty() const override { return false; }
    // Pushes a copy of the current transform and fill, so later changes affect the copy until it
    // is popped.
    void saveState() override { states.push_back (state()); }
    void restoreState() override
    {
        if (states.size() > 1)
            states.pop_back();
    }
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType& f) override { state().fill = f; }
    void setOpacity (float o) override { state().fill.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override { fillRect (r.toFloat()); }
    // Rectangles and lines are turned into paths, which leaves fillPath as the one place that
    // applies transforms and writes shapes. Strokes need no method here, since Graphics converts
    // them to filled outlines first.
    void fillRect (const juce::Rectangle<float>& r) override
    {
        juce::Path p;
        p.addRectangle (r);
        fillPath (p, {});
    }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            fillRect (r);
    }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // The path's own transform comes first, then the context's. The result is baked into the
        // coordinates, so the SVG elements carry no transform attribute.
        const auto transform = t.followedBy (state().transform);
        body << "<path d=\"" << pathData (path, transform) << "\" " << paint (transform) << "/>\n";
    }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>& line) override
    {
        juce::Path p;
        p.addLineSegment (line, 1.0f);
        fillPath (p, {});
    }
    // Kept only so that getFont has an object to return by reference.
    void setFont (const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override {}

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill;
    };

    State& state() { return states.back(); }

    static std::string number (float v)
    {
        std::ostringstream s;
        s.precision (6);
        // Rounding leaves values such as -4.37e-08 where zero is meant; these are written as 0.
        // Others keep six significant digits, so 1023.4567 becomes 1023.46.
        s << (std::abs (v) < 1.0e-6f ? 0.0f : v);
        return s.str();
    }

    static std::string point (float x, float y, const juce::AffineTransform& t)
    {
        // Changes x and y in place; they are this function's own copies, so the caller's values
        // stay as they were.
        t.transformPoint (x, y);
        return number (x) + "," + number (y);
    }

    // Translates path elements one to one into SVG commands, with control points before the end
    // point. An untransformed triangle through (0,0), (10,0) and (10,5) gives "M0,0L10,0L10,5Z".
    static std::string pathData (const juce::Path& path, const juce::AffineTransform& t)
    {
        std::string d;
        for (juce::Path::Iterator i (path); i.next();)
        {
            using E = juce::Path::Iterator::PathElementType;
            switch (i.elementType)
            {
                case E::startNewSubPath: d += "M" + point (i.x1, i.y1, t); break;
                case E::lineTo: d += "L" + point (i.x1, i.y1, t); break;
                case E::quadraticTo: d += "Q" + point (i.x1, i.y1, t) + " " + point (i.x2, i.y2, t); break;
                case E::cubicTo:
                    d += "C" + point (i.x1, i.y1, t) + " " + point (i.x2, i.y2, t) + " " + point (i.x3, i.y3, t);
                    break;
                case E::closePath: d += "Z"; break;
            }
        }
        return d;
    }

    // The false argument leaves alpha out, because SVG takes it as a separate opacity attribute.
    // 0xFFCC9C72 becomes "#cc9c72".
    static std::string rgb (juce::Colour c) { return "#" + c.toDisplayString (false).toLowerCase().toStdString(); }

    // Returns the paint attributes for one shape. It is not const: a gradient fill also appends a
    // definition to defs, which is a separate stream from the body that fillPath is writing to at
    // that moment.
    std::string paint (const juce::AffineTransform& shapeTransform)
    {
        const auto& fill = state().fill;
        const auto opacity = fill.getOpacity();
        const auto rule = std::string (" fill-rule=\"nonzero\"");
        if (fill.isColour())
            return "fill=\"" + rgb (fill.colour) + "\" fill-opacity=\"" + number (fill.colour.getFloatAlpha() * opacity)
                   + "\"" + rule;

        if (fill.isGradient())
        {
            auto g = *fill.gradient;
            // The gradient's points live in the space of the fill, placed by its own
            // transform and then the context's.
            const auto t = fill.transform.followedBy (state().transform);
            // A shape's own transform does not move its gradient, which is why the tilted cymbal
            // keeps level shading here as it does in the bitmap.
            juce::ignoreUnused (shapeTransform);
            // The counter rises for each gradient fill, even a repeated one, so ids run g1, g2, g3
            // and never clash within a document.
            const auto id = "g" + std::to_string (++gradients);
            auto p1 = g.point1, p2 = g.point2;
            // The end points are moved to final canvas coordinates, matching userSpaceOnUse.
            // Moving just the two points suffices for the uniform scale that drawLogo applies.
            t.transformPoint (p1.x, p1.y);
            t.transformPoint (p2.x, p2.y);
            // In a radial JUCE gradient the first point is the centre and the distance to the
            // second is the radius.
            if (g.isRadial)
                defs << "<radialGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\" cx=\"" << number (p1.x)
                     << "\" cy=\"" << number (p1.y) << "\" r=\"" << number (p1.getDistanceFrom (p2)) << "\">\n";
            else
                defs << "<linearGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\" x1=\"" << number (p1.x)
                     << "\" y1=\"" << number (p1.y) << "\" x2=\"" << number (p2.x) << "\" y2=\"" << number (p2.y)
                     << "\">\n";
            // The two end colours count as stops too, so the drum's shell gradient writes four: 0,
            // 0.32, 0.55 and 1.
            for (int k = 0; k < g.getNumColours(); ++k)
            {
                const auto c = g.getColour (k);
                defs << "  <stop offset=\"" << number ((float) g.getColourPosition (k)) << "\" stop-color=\"" << rgb (c)
                     << "\" stop-opacity=\"" << number (c.getFloatAlpha() * opacity) << "\"/>\n";
            }
            defs << (g.isRadial ? "</radialGradient>\n" : "</linearGradient>\n");
            return "fill=\"url(#" + id + ")\"" + rule;
        }
        // Reached for a fill that is neither a colour nor a gradient, such as a tiled image.
        return "fill=\"none\"";
    }

    int size;
    std::vector<State> states;
    std::ostringstream defs, body;
    int gradients = 0;
    juce::Font font;
};

// The order sets the overlap: the rod goes behind both drum and cymbal. The scale is left on the
// context, so a caller that draws more afterwards should save and restore the state around this
// call.
void drawLogo (juce::Graphics& g, int size)
{
    g.addTransform (juce::AffineTransform::scale ((float) size / (float) logoSize));
    drawTile (g);
    drawStand (g);
    drawDrum (g);
    drawCymbal (g);
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that JUCE is set up before the drawing objects exist and shut down after
    // they are gone.
    juce::ScopedJuceInitialiser_GUI juceInit;

    int size = logoSize;
    bool svg = false;
    juce::String outputName ("resources/logo.png");
    const commandline::Utf8Console console;
    const auto args = commandline::arguments (argc, argv);
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--size" && i + 1 < args.size())
            size = args[++i].getIntValue();
        else if (arg == "--svg")
            svg = true;
        else
            outputName = arg;
    }
    // Text that is not a number reads as 0 and is refused here too. The check comes before any
    // file or folder is touched, and it applies even with --svg, where the size is otherwise
    // unused.
    if (size < 8 || size > 4096)
    {
        std::cerr << "logo-generator: the size must be 8 to 4096 pixels\n";
        return 2;
    }

    // A relative name is taken from the working directory; an absolute path is used as it is.
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (outputName);
    // The result is not tested here; if the folder cannot be made, writing the file fails below
    // and is reported there.
    output.getParentDirectory().createDirectory();

    if (svg)
    {
        // The SVG is recorded at the design size, making drawLogo's scale factor 1; the viewBox
        // lets it be shown at any size.
        SvgContext context (logoSize);
        {
            juce::Graphics g (context);
            drawLogo (g, logoSize);
        }
        if (!output.replaceWithText (context.document()))
        {
            std::cerr << "logo-generator: cannot write " << output.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "wrote " << output.getFullPathName() << "\n";
        return 0;
    }

    // The last argument clears the image to transparent, which is what remains outside the tile's
    // rounded corners.
    juce::Image logo (juce::Image::ARGB, size, size, true);
    {
        // The inner scope ends the drawing before the image is read for encoding.
        juce::Graphics g (logo);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        drawLogo (g, size);
    }

    // FileOutputStream opens an existing file at its end, so without this the new PNG would be
    // appended to the old one.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    // The stream is tested first, so nothing is encoded when the file could not be opened.
    if (!stream.openedOk () || !png.writeImageToStream (logo, stream))
    {
        std::cerr << "logo-generator: cannot write " << output.getFullPathName () << "\n";
        return 1;
    }
    std::cout << "wrote " << output.getFullPathName () << "\n";
    return 0;
}
