#include "app/App.h"

App::Window::Window()
    : juce::DocumentWindow ("Tiskalon Studio", juce::Colour (0xFF1B1B1D), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    centreWithSize (1120, 670);
}

void App::Window::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void App::initialise (const juce::String&)
{
    mainWindow = std::make_unique<Window>();
    mainWindow->setVisible (true);
}

void App::shutdown()
{
    mainWindow = nullptr;
}
