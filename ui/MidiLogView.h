#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The MIDI log: a ring of the last lines, painted only while it shows. Appending costs a
    string copy and, while the view shows, one repaint request for the frame; nothing is
    laid out for lines that scroll away or while the view is hidden, so a fast groove costs
    what the few visible lines cost. The newest line is at the bottom once the view is
    full; the mouse wheel scrolls back through the ring. Message thread. */
class MidiLogView : public juce::Component
{
public:
    /** The lines kept; older ones are dropped as new ones come. */
    static constexpr int capacity = 400;
    /** As the framework's text editor lays out its text, so the log reads as it did. */
    static constexpr int indent = 4;
    /** The editor's left border, inside which its indent starts. */
    static constexpr int border = 1;
    /** The editor's scroll bar, whose thumb shows how far back the view is. */
    static constexpr int scrollBarWidth = 8;
    static constexpr float minThumb = 14.0f;

    MidiLogView();

    void append (const std::vector<juce::String>& lines);
    void clear();

    int getNumLines() const noexcept { return count; }
    /** Line i of the kept ones, 0 the oldest. */
    const juce::String& getLine (int i) const noexcept;
    /** Every kept line followed by a line break, oldest first. */
    juce::String getText() const;
    bool isEmpty() const noexcept { return count == 0; }
    /** Lines scrolled back from the newest (0: the newest line shows). */
    int getScrollBack() const noexcept { return scrollBack; }

    void paint (juce::Graphics& g) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    float lineHeight() const noexcept { return font.getHeight(); }
    int visibleLines() const noexcept;

    std::vector<juce::String> ring; // capacity entries once full; head is the oldest
    int head = 0;
    int count = 0;
    int scrollBack = 0;
    juce::Font font { 14.0f };

    JUCE_DECLARE_NON_COPYABLE (MidiLogView)
};
