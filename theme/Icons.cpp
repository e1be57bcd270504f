#include "theme/Icons.h"

#include <map>

namespace studio
{
namespace
{
constexpr float strokeWidth = 1.15f;

/** Accumulates one icon's fills and strokes as a single filled shape, so a
    repaint is one fillPath under the box transform. */
class Shape
{
public:
    void fill (const juce::Path& p) { shape.addPath (p); }

    /** A stroke with curved joints and rounded caps, the outlined icons' pen. */
    void stroke (const juce::Path& p, float width = strokeWidth)
    {
        addStroke (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    /** An outlined ellipse the way Graphics::drawEllipse draws one. */
    void ellipseOutline (float x, float y, float w, float h, float thickness)
    {
        juce::Path p;
        p.addEllipse (x, y, w, h);
        addStroke (p, juce::PathStrokeType (thickness));
    }

    /** A straight line of the given thickness the way Graphics::drawLine draws one. */
    void line (float x1, float y1, float x2, float y2, float thickness)
    {
        shape.addLineSegment ({x1, y1, x2, y2}, thickness);
    }

    void roundedRect (float x, float y, float w, float h, float r)
    {
        shape.addRoundedRectangle (x, y, w, h, r);
    }

    void rect (float x, float y, float w, float h) { shape.addRectangle (x, y, w, h); }

    void triangle (float x1, float y1, float x2, float y2, float x3, float y3)
    {
        shape.addTriangle (x1, y1, x2, y2, x3, y3);
    }

    juce::Path take ()
    {
        // Non-zero winding: overlapping parts of one icon must not cancel out.
        shape.setUsingNonZeroWinding (true);
        return std::move (shape);
    }

private:
    void addStroke (const juce::Path& p, const juce::PathStrokeType& type)
    {
        // The design space is 12 units wide; flatten curves finely enough for
        // boxes many times that size.
        juce::Path outline;
        type.createStrokedPath (outline, p, {}, 8.0f);
        shape.addPath (outline);
    }

    juce::Path shape;
};

juce::Path polyline (std::initializer_list<juce::Point<float>> points, bool closed)
{
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    if (closed)
        p.closeSubPath ();
    return p;
}

struct IconTable
{
    std::map<juce::String, juce::Path> shapes;
    juce::Path pause;

    IconTable ()
    {
        {
            Shape s;
            s.triangle (3.0f, 1.5f, 3.0f, 10.5f, 10.0f, 6.0f);
            shapes["play"] = s.take ();
            Shape bars;
            bars.roundedRect (3.0f, 2.0f, 2.0f, 8.0f, 0.6f);
            bars.roundedRect (7.0f, 2.0f, 2.0f, 8.0f, 0.6f);
            pause = bars.take ();
        }
        {
            Shape s;
            s.roundedRect (2.6f, 2.6f, 6.8f, 6.8f, 0.8f);
            shapes["stop"] = s.take ();
        }
        {
            Shape s;
            s.stroke (polyline ({{3.0f, 1.0f}, {7.5f, 1.0f}, {10.0f, 3.5f}, {10.0f, 11.0f}, {3.0f, 11.0f}}, true));
            s.stroke (polyline ({{7.5f, 1.0f}, {7.5f, 3.5f}, {10.0f, 3.5f}}, false));
            s.line (5.0f, 6.2f, 8.0f, 6.2f, strokeWidth);
            s.line (5.0f, 8.4f, 8.0f, 8.4f, strokeWidth);
            shapes["file"] = s.take ();
        }
        {
            Shape s;
            s.stroke (polyline ({{1.0f, 3.0f}, {1.0f, 10.0f}, {11.0f, 10.0f}, {11.0f, 4.0f}, {6.0f, 4.0f},
                                 {4.7f, 2.0f}, {1.0f, 2.0f}},
                                true));
            shapes["folder"] = s.take ();
        }
        {
            Shape s;
            s.fill (polyline ({{1.5f, 4.2f}, {4.0f, 4.2f}, {6.8f, 2.0f}, {6.8f, 10.0f}, {4.0f, 7.8f}, {1.5f, 7.8f}},
                              true));
            juce::Path waves;
            waves.startNewSubPath (8.0f, 4.0f);
            waves.quadraticTo (10.5f, 6.0f, 8.0f, 8.0f);
            waves.startNewSubPath (9.5f, 2.0f);
            waves.quadraticTo (13.0f, 6.0f, 9.5f, 10.0f);
            s.stroke (waves);
            shapes["sound"] = s.take ();
        }
        {
            Shape s;
            for (int k = 0; k < 3; ++k)
            {
                const float y = 2.5f + 3.5f * (float)k;
                const float cx = k == 1 ? 8.0f : 4.0f;
                s.line (1.0f, y, 11.0f, y, strokeWidth);
                s.roundedRect (cx - 1.2f, y - 1.3f, 2.4f, 2.6f, 0.6f);
            }
            shapes["mix"] = s.take ();
            shapes["options"] = shapes["mix"];
        }
        {
            Shape s;
            const float heights[] = {4.0f, 8.0f, 10.0f, 6.0f};
            for (int k = 0; k < 4; ++k)
                s.roundedRect (1.6f + 2.6f * (float)k, 11.0f - heights[k], 1.6f, heights[k], 0.6f);
            shapes["fx"] = s.take ();
        }
        {
            Shape s;
            s.ellipseOutline (1.4f, 1.4f, 9.2f, 9.2f, strokeWidth);
            s.ellipseOutline (3.7f, 3.7f, 4.6f, 4.6f, 0.8f);
            shapes["kit"] = s.take ();
        }
        {
            Shape s;
            s.ellipseOutline (1.4f, 1.4f, 9.2f, 9.2f, strokeWidth);
            juce::Path bell;
            bell.addEllipse (4.6f, 4.6f, 2.8f, 2.8f);
            s.fill (bell);
            s.ellipseOutline (3.6f, 3.6f, 4.8f, 4.8f, 0.8f);
            shapes["cymbal"] = s.take ();
        }
        {
            Shape s;
            s.stroke (polyline ({{3.0f, 1.5f}, {9.0f, 1.5f}, {9.0f, 10.5f}, {6.0f, 8.0f}, {3.0f, 10.5f}}, true));
            shapes["preset"] = s.take ();
        }
        {
            Shape s;
            juce::Path p;
            p.addPath (polyline ({{2.0f, 4.0f}, {2.0f, 2.5f}, {9.5f, 2.5f}, {7.8f, 1.0f}}, false));
            p.addPath (polyline ({{9.5f, 2.5f}, {7.8f, 4.0f}}, false));
            p.addPath (polyline ({{10.0f, 8.0f}, {10.0f, 9.5f}, {2.5f, 9.5f}, {4.2f, 11.0f}}, false));
            p.addPath (polyline ({{2.5f, 9.5f}, {4.2f, 8.0f}}, false));
            s.stroke (p);
            shapes["loop"] = s.take ();
        }
        {
            Shape s;
            s.rect (1.5f, 2.0f, 1.2f, 8.0f);
            s.triangle (9.0f, 2.0f, 9.0f, 10.0f, 3.0f, 6.0f);
            shapes["prev"] = s.take ();
        }
        {
            Shape s;
            s.rect (9.3f, 2.0f, 1.2f, 8.0f);
            s.triangle (3.0f, 2.0f, 3.0f, 10.0f, 9.0f, 6.0f);
            shapes["next"] = s.take ();
        }
        {
            Shape s;
            juce::Path star;
            star.addStar ({6.0f, 6.0f}, 5, 2.3f, 5.0f, 0.0f);
            s.stroke (star);
            shapes["star"] = s.take ();
        }
        {
            Shape s;
            s.ellipseOutline (1.7f, 1.7f, 6.6f, 6.6f, strokeWidth);
            s.line (7.4f, 7.4f, 10.5f, 10.5f, strokeWidth);
            shapes["search"] = s.take ();
        }
        {
            Shape s;
            juce::Path arc;
            arc.addCentredArc (6.0f, 6.0f, 4.2f, 4.2f, 0.0f, 0.55f, 5.6f, true);
            s.stroke (arc);
            s.triangle (9.7f, 0.9f, 10.6f, 4.9f, 6.7f, 3.7f);
            shapes["refresh"] = s.take ();
        }
        {
            Shape s;
            juce::Path body;
            body.addRoundedRectangle (1.0f, 2.0f, 10.0f, 8.0f, 1.2f);
            s.stroke (body);
            for (float x : {4.0f, 6.0f, 8.0f})
                s.line (x, 2.6f, x, 9.4f, 0.8f);
            for (float x : {3.0f, 5.0f, 7.0f})
                s.rect (x + 0.4f, 2.6f, 1.2f, 3.8f);
            shapes["midi"] = s.take ();
        }
    }
};

const IconTable& icons ()
{
    static const IconTable table;
    return table;
}
} // namespace

const juce::Path* iconShape (const juce::String& name, bool alternate)
{
    const auto& table = icons ();
    if (alternate && name == "play")
        return &table.pause;
    const auto it = table.shapes.find (name);
    return it != table.shapes.end () ? &it->second : nullptr;
}

bool isIconName (const juce::String& name)
{
    return iconShape (name) != nullptr;
}

void drawIcon (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> box, juce::Colour colour,
               bool alternate)
{
    if (box.getWidth () <= 0.0f || box.getHeight () <= 0.0f)
        return;
    const auto* shape = iconShape (name, alternate);
    if (shape == nullptr)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (box.getWidth () / 12.0f, box.getHeight () / 12.0f)
                        .translated (box.getX (), box.getY ()));
    g.setColour (colour);
    g.fillPath (*shape);
}
} // namespace studio
