#pragma once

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
