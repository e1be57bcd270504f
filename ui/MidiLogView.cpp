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
    return std::max (1, (int) std::floor ((float) (getHeight() - 2 * indent) / lineHeight()) - 1);
}

void MidiLogView::paint (juce::Graphics& g)
{
    // The look of the read-only text editor it replaces: its background, outline, font and
    // indents; scrolled to the end, the caret's empty line under the newest one and the
    // scroll bar's thumb at the bottom.
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));

    const float h = lineHeight();
    const int lines = count + 1; // with the caret's empty line, as the editor ends each line
    const float textHeight = (float) lines * h + 2.0f * (float) indent;
    const bool overflows = textHeight > (float) getHeight();
    const int barWidth = overflows ? scrollBarWidth : 0;

    // The top of line i: from the top while everything fits, else with the caret's line
    // on the bottom indent (scrolled back by whole lines).
    const float caretTop = (float) (getHeight() - indent) - h + (float) scrollBack * h;
    const auto lineTop = [&] (int i)
    { return overflows ? caretTop - (float) (count - i) * h : (float) (indent + i * h); };

    g.setColour (findColour (juce::TextEditor::textColourId));
    g.setFont (font);
    const float width = (float) std::max (0, getWidth() - 2 * indent - border - barWidth);
    const int first = overflows ? std::max (0, count - (int) std::ceil ((caretTop + h) / h)) : 0;
    for (int i = first; i < count; ++i)
    {
        const float y = lineTop (i);
        if (y >= (float) getHeight())
            break;
        if (y + h > 0.0f)
            g.drawText (getLine (i), juce::Rectangle<float> ((float) (indent + border), y, width, h),
                        juce::Justification::centredLeft, false);
    }

    if (overflows)
    {
        const float track = (float) getHeight();
        const float thumb = std::max (minThumb, track * track / textHeight);
        const float scrollRange = std::max (1.0f, textHeight - track);
        const float back = std::min (1.0f, (float) scrollBack * h / scrollRange);
        const juce::Rectangle<float> bar ((float) (getWidth() - barWidth), (track - thumb) * (1.0f - back),
                                          (float) barWidth, thumb);
        g.setColour (findColour (juce::ScrollBar::thumbColourId));
        g.fillRoundedRectangle (bar.reduced (1.0f), 4.0f);
    }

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
