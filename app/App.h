#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: owns the main window. */
class App : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tiskalon Studio"; }
    const juce::String getApplicationVersion() override { return "0.8.9"; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    class Window : public juce::DocumentWindow
    {
    public:
        Window();
        void closeButtonPressed() override;
    };

private:
    std::unique_ptr<Window> mainWindow;
};
