#pragma once

#include "ui/PracticeTransport.h"
#include "ui/TempoLoopWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EngineControl;

/** The practice controls: the "Tempo y loop" button on the page, the play-along state
    (loop points, count-in) and the rows of the practice window "Tempo, loop y metronomo". */
struct PracticeControls
{
    /** save stores "practice.xml"; it runs after every change of a stored control. */
    PracticeControls (EngineControl& engine, std::function<void()> save);

    juce::TextButton tempoLoopButton { "Tempo y loop" };
    PracticeTransport playAlong;
    TempoLoopWindow window;

    JUCE_DECLARE_NON_COPYABLE (PracticeControls)
};
