/*
 * Joins the practice window to the play-along state, which is declared first so that it exists
 * when the window takes it.
 */
#include "ui/PracticeControls.h"

#include "engine/EngineControl.h"

PracticeControls::PracticeControls (EngineControl& engine, std::function<void()> save)
    : playAlong (engine), window (engine, playAlong, std::move (save))
{
    tempoLoopButton.setComponentID ("ui-icon-loop");
    tempoLoopButton.setTooltip ("Velocidad, loop A/B, cuenta regresiva y metronomo");
}
