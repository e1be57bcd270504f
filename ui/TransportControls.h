#pragma once

#include "ui/EngineControl.h"
#include "ui/PracticeTransport.h"
#include "ui/PracticeWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The transport row of the play page: "Abrir audio", "Play", "Stop", the song name,
    the time, the position and the music volume, with the song chooser. The page adds
    the controls as its own children and places them (playlayout::Transport). */
struct TransportControls
{
    TransportControls();

    juce::TextButton openAudioButton { "Abrir audio" };
    juce::TextButton playButton { "Play" };
    juce::TextButton stopButton { "Stop" };
    juce::Label songName { {}, "Sin cancion" };
    juce::Label timeLabel;
    juce::Slider positionSlider;
    juce::Slider musicVolumeSlider;
    std::unique_ptr<juce::FileChooser> songChooser;

    bool positionDragged = false;

    JUCE_DECLARE_NON_COPYABLE (TransportControls)
};

/** The practice controls: the "Tempo y loop" button on the page, the play-along state
    (loop points, count-in) and the rows of the practice window "Tempo, loop y metronomo". */
struct PracticeControls
{
    /** save stores "practice.xml"; it runs after every change of a stored control. */
    PracticeControls (AudioEngine& engine, std::function<void()> save);

    juce::TextButton tempoLoopButton { "Tempo y loop" };
    PracticeTransport playAlong;
    PracticeWindow window;

    JUCE_DECLARE_NON_COPYABLE (PracticeControls)
};
