#include "ui/PracticeControls.h"

#include "engine/AudioEngine.h"

PracticeControls::PracticeControls (AudioEngine& engine, std::function<void()> save)
    : playAlong (engine.player, engine.metronome), window (engine, playAlong, std::move (save))
{
    tempoLoopButton.setComponentID ("ui-icon-loop");
    tempoLoopButton.setTooltip ("Velocidad, loop A/B, cuenta regresiva y metronomo");
}
