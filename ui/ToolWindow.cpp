#include "ui/ToolWindow.h"

#include "app/TitleBar.h"
#include "theme/Palette.h"

ToolWindow::ToolWindow (const juce::String& title, juce::Component* content, std::function<void()> closeCallback)
    : juce::DialogWindow (title, juce::Colour (studio::palette::windowBackground), true, true, 1.0f),
      onClose (std::move (closeCallback))
{
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    tiskalon_window::colourTitleBar (*this);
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

void ToolWindow::visibilityChanged()
{
    juce::DialogWindow::visibilityChanged();
    if (auto* content = getContentComponent())
        content->setVisible (isVisible());
}
