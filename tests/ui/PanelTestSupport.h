#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

/** Finding and driving the controls of a panel that shows no window. */
namespace paneltest
{
/** The first child (at any depth) of type T for which match holds. */
template <typename T>
T* findChild (juce::Component& parent, const std::function<bool (T&)>& match)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child); t != nullptr && match (*t))
            return t;

        if (auto* deeper = findChild<T> (*child, match))
            return deeper;
    }

    return nullptr;
}

/** A slider by its name (the panels name each slider after its caption). */
inline juce::Slider& slider (juce::Component& parent, const juce::String& name)
{
    auto* s = findChild<juce::Slider> (parent, [&] (juce::Slider& c) { return c.getName() == name; });
    jassert (s != nullptr);
    return *s;
}

/** A button by its text, or by its name when the text is shared (the mixer's columns). */
inline juce::Button& button (juce::Component& parent, const juce::String& textOrName)
{
    auto* b = findChild<juce::Button> (parent, [&] (juce::Button& c)
                                       { return c.getName() == textOrName || c.getButtonText() == textOrName; });
    jassert (b != nullptr);
    return *b;
}

/** A click as the framework delivers it (toggling state first), then its message. */
inline void click (juce::Button& b)
{
    b.triggerClick();
    testsupport::pumpMessages (20);
}

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                    bool dragged, bool buttonDown)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now,
                             1, dragged);
}

/** Presses the mouse on c at the first point (in c's coordinates), drags through the
    others and, when release is true, lets go at the last one. */
inline void drag (juce::Component& c, std::initializer_list<juce::Point<float>> path, bool release = true)
{
    const auto first = *path.begin();
    c.mouseDown (mouseEvent (c, first, first, false, true));

    for (auto it = path.begin() + 1; it != path.end(); ++it)
        c.mouseDrag (mouseEvent (c, *it, first, true, true));

    if (release)
        c.mouseUp (mouseEvent (c, *(path.end() - 1), first, true, false));
}

/** The component painted into an image at its own size, scale 1. */
inline juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace paneltest
