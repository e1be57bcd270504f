#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A component in a real top-level window, driven through the window's own input dispatch. */
namespace windowinput
{
/** Shows the component (not owned) as the content of a native window, sized to it. */
struct ContentWindow : juce::DocumentWindow
{
    explicit ContentWindow (juce::Component& content)
        : juce::DocumentWindow ("Tiskalon test", juce::Colour (0xFF1B1B1D), 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&content, true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
        toFront (true);
    }
};

/** Sizes a shown top-level window and waits until it has that size. A window manager
    still placing a new window may apply a size of its own after ours (on a loaded
    machine a page once came out 198 px wide); ours is then given again. */
inline bool resizeWindow (juce::Component& window, int width, int height)
{
    window.setSize (width, height);
    return testsupport::pumpUntil (
        [&]
        {
            if (window.getWidth() == width && window.getHeight() == height)
                return true;
            window.setSize (width, height);
            return false;
        },
        10000);
}

/** Where a point of the component lies in its window's peer. Worked out between the
    components, not through the screen: until the window manager's move of a new window
    has arrived, the window's screen position and the peer's disagree, and a drop there
    once missed its target on a loaded machine. */
inline juce::Point<float> inPeer (juce::Component& c, juce::Point<int> local)
{
    return c.getPeer()->getComponent().getLocalPoint (&c, local.toFloat());
}

/** A left click (move, press, release) at a point of the component, then its messages. */
inline void clickAt (juce::Component& c, juce::Point<int> local)
{
    auto* peer = c.getPeer();
    const auto at = inPeer (c, local);
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto t = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (mouse, at, {}, 0.0f, 0.0f, t);
    peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, t + 1);
    peer->handleMouseEvent (mouse, at, {}, 0.0f, 0.0f, t + 60);
    testsupport::pumpMessages (20);
}

/** Gives the component keyboard focus, bringing its window to the front again while
    other test windows (run in parallel) hold the focus; false if it never came. Send
    keys right after it returns, before messages are pumped again. */
inline bool focus (juce::Component& c, bool includeChildren = false)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        if (auto* window = c.getTopLevelComponent())
            window->toFront (true);

        c.grabKeyboardFocus();

        if (testsupport::pumpUntil ([&] { return c.hasKeyboardFocus (includeChildren); }, 1500))
            return true;
    }

    return false;
}

/** Writes the picture as $TISKALON_SCREENSHOTS/name, a PNG in place of any file of that
    name, when that variable names a folder: the window tests' pictures, to be looked at. */
inline void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TISKALON_SCREENSHOTS", {});
    if (folder.isEmpty())
        return;

    juce::File (folder).createDirectory();
    const auto file = juce::File (folder).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The component as it is drawn, on this background colour, kept as keepScreenshot does. */
inline void saveScreenshot (juce::Component& c, const juce::String& name, juce::Colour background)
{
    if (juce::SystemStats::getEnvironmentVariable ("TISKALON_SCREENSHOTS", {}).isEmpty())
        return;

    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds()), 0, 0);
    }
    keepScreenshot (image, name);
}
} // namespace windowinput
