#include "ui/ToolWindow.h"

#include "theme/Palette.h"
#include "ui/TitleBar.h"

ToolWindow::ToolWindow (const juce::String& title, juce::Component* content, std::function<void()> closeCallback)
    : juce::DialogWindow (title, juce::Colour (studio::palette::windowBackground), true, true, 1.0f),
      onClose (std::move (closeCallback)), builtSize (content->getWidth(), content->getHeight())
{
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    tiskalon_window::colourTitleBar (*this);
    // Sized before it is made fixed: a fixed window tells the window manager the size it
    // has at that moment as its only size.
    setContentOwned (content, true);
    centreWithSize (getWidth(), getHeight());
    setResizable (false, false);
    setVisible (true);
}

juce::Point<int> ToolWindow::contentOwnSize() const
{
    if (auto* sized = dynamic_cast<const SizedContent*> (getContentComponent()))
        return sized->ownSize();
    return builtSize;
}

void ToolWindow::visibilityChanged()
{
    juce::DialogWindow::visibilityChanged();
    auto* content = getContentComponent();
    if (content == nullptr)
        return;
    content->setVisible (isVisible());
    if (! isVisible())
        return;

    // The window follows its content's size.
    const auto own = contentOwnSize();
    if (content->getWidth() != own.x || content->getHeight() != own.y)
        content->setSize (own.x, own.y);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
    {
        const auto placed = placement (getBounds(), display->userArea);
        if (placed != getBounds())
            setBounds (placed);
    }
}

juce::Rectangle<int> ToolWindow::placement (juce::Rectangle<int> bounds, juce::Rectangle<int> userArea)
{
    if (userArea.isEmpty() || userArea.contains (bounds))
        return bounds;
    return bounds.withCentre (userArea.getCentre());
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


