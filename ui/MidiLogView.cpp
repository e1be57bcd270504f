#include "ui/MidiLogView.h"

#include <algorithm>
#include <cmath>

MidiLogView::MidiLogView()
{
    ring.resize ((size_t) capacity);
    setOpaque (true);
    setInterceptsMouseClicks (true, false);
}

void MidiLogView::append (const std::vector<juce::String>& lines)
{
    if (lines.empty())
        return;

    // Only the last capacity lines of a large batch can stay.
    const size_t first = lines.size() > (size_t) capacity ? lines.size() - (size_t) capacity : 0;
    for (size_t i = first; i < lines.size(); ++i)
    {
        if (count < capacity)
            ring[(size_t) ((head + count++) % capacity)] = lines[i];
        else
        {
            ring[(size_t) head] = lines[i];
            head = (head + 1) % capacity;
        }
    }
    // A view scrolled back stays on the lines it shows while new ones arrive.
    if (scrollBack > 0)
        scrollBack = std::min (scrollBack + (int) (lines.size() - first), std::max (0, count - visibleLines()));

    // Hidden, nothing is drawn: showing it again repaints it whole.
    if (isShowing())
        repaint();
}

void MidiLogView::clear()
{
    head = count = scrollBack = 0;
    for (auto& line : ring)
        line = {};
    repaint();
}

const juce::String& MidiLogView::getLine (int i) const noexcept
{
    jassert (i >= 0 && i < count);
    return ring[(size_t) ((head + i) % capacity)];
}

juce::String MidiLogView::getText() const
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << getLine (i) << "\n";
    return text;
}

int MidiLogView::visibleLines() const noexcept
{
    return std::max (1, (int) std::floor ((float) (getHeight() - indent) / lineHeight()));
}

void MidiLogView::paint (juce::Graphics& g)
{
    // The look of the read-only text editor it replaces: its background, outline and font.
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));

    const int shown = visibleLines();
    const int last = count - scrollBack; // one past the newest line drawn
    const int firstLine = std::max (0, last - shown);
    g.setColour (findColour (juce::TextEditor::textColourId));
    g.setFont (font);
    const float h = lineHeight();
    const int width = std::max (0, getWidth() - 2 * indent);
    float y = (float) indent;
    if (last - firstLine == shown && count > shown)
        y = (float) getHeight() -
            (float) shown * h; // the newest line sits on the bottom edge, as when scrolled to the end
    for (int i = firstLine; i < last; ++i, y += h)
        g.drawText (getLine (i), juce::Rectangle<float> ((float) indent, y, (float) width, h),
                    juce::Justification::centredLeft, false);

    g.setColour (findColour (juce::TextEditor::outlineColourId));
    g.drawRect (getLocalBounds());
}

void MidiLogView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int step = wheel.deltaY > 0.0f ? 3 : (wheel.deltaY < 0.0f ? -3 : 0);
    const int limit = std::max (0, count - visibleLines());
    const int next = juce::jlimit (0, limit, scrollBack + step);
    if (next != scrollBack)
    {
        scrollBack = next;
        repaint();
    }
}
