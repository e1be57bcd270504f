/*
 * Gives the practice dialog its title and theme background, and lets Escape act as its close
 * button.
 */
#include "ui/PracticeWindow.h"

#include "theme/Theme.h"

Monitor::PracticeWindow::PracticeWindow (PracticeControls&)
    : juce::DialogWindow ("Tempo, loop y metronomo", juce::Colour (studio::palette::windowBackground), true)
{
}
