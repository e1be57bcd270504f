#pragma once

#include "ui/Monitor.h"

/** The practice window "Tempo, loop y metronomo": the thirteen rows of the page's
    practice controls in a dialog that only hides when closed, so it is built once
    and reused. */
class Monitor::PracticeWindow : public juce::DialogWindow
{
public:
    explicit PracticeWindow (PracticeControls& controls);
};
