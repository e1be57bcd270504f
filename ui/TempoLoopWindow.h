#pragma once

#include "ui/PlayAlongTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TransportModel;

/** The window "Tempo, loop y metronomo" and its rows: speed, loop A/B with its marks, count-in,
    metronome, tempo, bar, accent, click volume and tap tempo.

    The rows are views of the session's transport model: they change it, and show it again
    whenever it changes, whoever changed it (the "Practicar" page sets the same tempo and
    metronome). The controls live as long as the play page and keep working while the window
    is hidden; the window is created on first use and only hidden when closed. Message thread
    only. */
class TempoLoopWindow
{
public:
    static constexpr const char* title = "Tempo, loop y metronomo";
    static constexpr int rowX = 10, rowY = 10, rowWidth = 440, rowHeight = 28, rowStep = 32;
    static constexpr int contentWidth = 460;

    /** The rows on the model; the loop marks act on transport. */
    TempoLoopWindow (TransportModel& model, PlayAlongTransport& transport);
    ~TempoLoopWindow();

    /** Brings the model's values into the rows without notification. A slider held by the
        mouse keeps its place until it is let go. */
    void showModel();

    /** Shows "Sin batería" when the song loaded has drum stems to leave out. */
    void showDrumStemSwitch (bool songHasDrumStems);

    /** "Tempo y loop": shows the window (creating it the first time) and brings it to the front. */
    void open();

    /** Deletes the window (the controls stay); the play page does this at shutdown. */
    void deleteWindow();

    /** A "Tap Tempo" press at nowMs: the model's tap series. */
    void tap (double nowMs);

    juce::DialogWindow* getWindow() const noexcept { return window.get(); }

    /** The content component; its children are the controls, in row order. */
    juce::Component& getContent() noexcept { return content; }

    // The rows, top to bottom.
    juce::Slider speed;
    juce::ToggleButton keepPitchToggle { "Tono fijo" };
    juce::ToggleButton loopToggle { "Loop A/B" };
    /** "Sin batería", in the loop row: shown only while the song is a song folder with drum stems. */
    juce::ToggleButton drumStemsToggle { juce::String::fromUTF8 ("Sin batería") };
    juce::TextButton markA { "Marcar A" };
    juce::TextButton markB { "Marcar B" };
    juce::ComboBox countIn;
    juce::ToggleButton metroFollowToggle { "Metronomo con Play" };
    juce::ToggleButton metroToggle { "Metronomo" };
    juce::Slider tempo;
    juce::ComboBox bar;
    juce::ToggleButton accentToggle { "Acento" };
    juce::Slider clickVolume;
    juce::TextButton tapButton { "Tap Tempo" };
    juce::Label loopLabel;

private:
    void speedChanged (bool dragEnded);
    void showSpeedSuffix();

    TransportModel& model;
    PlayAlongTransport& transport;
    int listenerId = 0;

    juce::Component content;
    std::unique_ptr<juce::DialogWindow> window;

    JUCE_DECLARE_NON_COPYABLE (TempoLoopWindow)
};
