#include "ui/ToolWindow.h"

#include "theme/Palette.h"

ToolWindow::ToolWindow (const juce::String& title, juce::Component* content, std::function<void()> closeCallback)
    : juce::DialogWindow (title, juce::Colour (studio::palette::windowBackground), true, true, 1.0f),
      onClose (std::move (closeCallback))
{
    // The dark caption colours are applied by the system only on Windows (see the main
    // window); elsewhere the window manager's own title bar stays.
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    setResizable (false, false);
    setContentOwned (content, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void ToolWindow::closeButtonPressed()
{
    if (onClose)
        onClose();

    setVisible (false);
}

bool ToolWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}
