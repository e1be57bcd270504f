#include "ui/MidiLogView.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::String> numbered (int from, int count)
{
    std::vector<juce::String> lines;
    for (int i = from; i < from + count; ++i)
        lines.push_back ("line " + juce::String (i));
    return lines;
}
} // namespace

TEST (MidiLogView, KeepsTheLastLinesOfItsRingInOrder)
{
    MidiLogView view;
    EXPECT_TRUE (view.isEmpty());
    EXPECT_EQ (view.getText(), "");

    view.append (numbered (0, 3));
    EXPECT_EQ (view.getText(), "line 0\nline 1\nline 2\n");

    // Past the ring's size the oldest go, batch by batch and within one large batch.
    view.append (numbered (3, MidiLogView::capacity));
    EXPECT_EQ (view.getNumLines(), MidiLogView::capacity);
    EXPECT_EQ (view.getLine (0), "line 3");
    EXPECT_EQ (view.getLine (MidiLogView::capacity - 1), "line " + juce::String (MidiLogView::capacity + 2));

    view.append (numbered (10000, MidiLogView::capacity * 2 + 7));
    EXPECT_EQ (view.getNumLines(), MidiLogView::capacity);
    EXPECT_EQ (view.getLine (0), "line " + juce::String (10000 + MidiLogView::capacity + 7));
    EXPECT_TRUE (view.getText().endsWith ("line " + juce::String (10000 + 2 * MidiLogView::capacity + 6) + "\n"));

    view.clear();
    EXPECT_TRUE (view.isEmpty());
    view.append (numbered (5, 1));
    EXPECT_EQ (view.getText(), "line 5\n");
}

TEST (MidiLogView, TheWheelScrollsBackAndStaysOnItsLinesWhileNewOnesCome)
{
    MidiLogView view;
    view.setSize (300, 100); // about six lines
    view.append (numbered (0, 50));
    EXPECT_EQ (view.getScrollBack(), 0);

    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &view, &view, juce::Time(), {}, juce::Time(), 1, false);
    view.mouseWheelMove (event, up);
    EXPECT_EQ (view.getScrollBack(), 3);
    view.append (numbered (50, 2));
    EXPECT_EQ (view.getScrollBack(), 5); // the same lines still show

    for (int i = 0; i < 100; ++i)
        view.mouseWheelMove (event, up);
    EXPECT_LE (view.getScrollBack(), view.getNumLines()); // never past the oldest
    juce::MouseWheelDetails down = up;
    down.deltaY = -1.0f;
    for (int i = 0; i < 100; ++i)
        view.mouseWheelMove (event, down);
    EXPECT_EQ (view.getScrollBack(), 0);

    // It paints without a window, whatever it holds.
    juce::Image image (juce::Image::RGB, 300, 100, true);
    juce::Graphics g (image);
    view.paint (g);
}
