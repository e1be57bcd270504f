#pragma once

#include "ui/EngineControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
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

/** The practice controls: the "Tempo y loop" button on the page and the rows of the
    practice window "Tempo, loop y metronomo", with the loop points and the tap tempo. */
struct PracticeControls
{
    PracticeControls();

    juce::TextButton tempoLoopButton { "Tempo y loop" };
    juce::Slider speedSlider;
    juce::Slider tempoSlider;
    juce::Slider clickVolumeSlider;
    juce::ToggleButton loopToggle { "Loop A/B" };
    juce::ToggleButton metronomeToggle { "Metronomo" };
    juce::ToggleButton metronomeWithPlayToggle { "Metronomo con Play" };
    juce::ToggleButton accentToggle { "Acento" };
    juce::TextButton markAButton { "Marcar A" };
    juce::TextButton markBButton { "Marcar B" };
    juce::TextButton tapTempoButton { "Tap Tempo" };
    juce::ComboBox countInSelector;
    juce::ComboBox signatureSelector;
    juce::Label loopLabel;

    // Loop points in song seconds, and the count-in in progress.
    double loopA = 0.0;
    double loopB = 0.0;
    bool countInPending = false;

    // Tap tempo: the last tap (high-resolution ms, 0 = none) and the recent intervals.
    double lastTapTime = 0.0;
    std::deque<double> tapIntervals;

    JUCE_DECLARE_NON_COPYABLE (PracticeControls)
};
