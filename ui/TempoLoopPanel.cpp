#include "ui/TempoLoopPanel.h"

#include "engine/EngineControl.h"

TempoLoopPanel::TempoLoopPanel (EngineControl& engine, TransportModel& model)
    : playAlong (engine, model), window (model, playAlong)
{
    tempoLoopButton.setComponentID ("ui-icon-loop");
    tempoLoopButton.setTooltip ("Velocidad, loop A/B, cuenta regresiva y metronomo");
}
