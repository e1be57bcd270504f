#pragma once

#include "ui/PlayAlongTransport.h"
#include "ui/TempoLoopWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EngineControl;
class TransportModel;

/** The play page's tempo and loop panel: the "Tempo y loop" button, the play-along transport
    (count-in, "Marcar A" / "Marcar B") and the window "Tempo, loop y metronomo", all on the
    session's transport model. */
struct TempoLoopPanel
{
    TempoLoopPanel (EngineControl& engine, TransportModel& model);

    juce::TextButton tempoLoopButton { "Tempo y loop" };
    PlayAlongTransport playAlong;
    TempoLoopWindow window;

    JUCE_DECLARE_NON_COPYABLE (TempoLoopPanel)
};
