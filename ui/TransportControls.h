#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The transport row of the play page: "Abrir audio", "Play", "Stop", "Grabar", "Tomas", the song name,
    the time, the position and the music volume, with the song chooser. The page adds
    the controls as its own children and places them (playlayout::Transport). */
struct TransportControls
{
    TransportControls();

    juce::TextButton openAudioButton { "Abrir audio" };
    juce::TextButton playButton { "Play" };
    juce::TextButton stopButton { "Stop" };
    juce::TextButton recordButton { "Grabar" }; // red while a take records
    juce::TextButton takesButton { "Tomas" };   // the takes list
    juce::Label songName { {}, "Sin cancion" };
    juce::Label timeLabel;
    juce::Slider positionSlider;
    juce::Slider musicVolumeSlider;
    std::unique_ptr<juce::FileChooser> songChooser;

    bool positionDragged = false;

    /** "Grabar" as recording is on (a red face and mark) or off. */
    void showRecording (bool on);

    JUCE_DECLARE_NON_COPYABLE (TransportControls)
};
