#pragma once

#include "settings/PracticeSettings.h"
#include "ui/PracticeTransport.h"
#include "ui/TapTempo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EngineControl;

/** The practice controls and their window "Tempo, loop y metronomo": speed, loop A/B with its
    marks, count-in, metronome, tempo, bar, accent, click volume and tap tempo.

    The controls live as long as the play page and keep working while the window is hidden;
    the window is created on first use and only hidden when closed. The controls set engine
    values; seven of them are stored, and every change of a stored one calls the save hook.
    Message thread only. */
class TempoLoopWindow
{
public:
    static constexpr const char* title = "Tempo, loop y metronomo";
    static constexpr int rowX = 10, rowY = 10, rowWidth = 440, rowHeight = 28, rowStep = 32;
    static constexpr int contentWidth = 460;

    /** save writes "practice.xml" from settings(); the loop marks act on transport. */
    TempoLoopWindow (EngineControl& engine, PracticeTransport& transport, std::function<void()> save);
    ~TempoLoopWindow();

    /** The seven stored values as the controls hold them. */
    PracticeSettings settings() const;

    /** Brings the stored values into the controls without notification (the sliders clamp them
        and snap them to their steps; a list id that names no item selects nothing). */
    void applySettings (const PracticeSettings& stored);

    /** Sends the controls' values to the engine once (at start); "Metronomo" is left off. */
    void pushToEngine();

    /** The count-in list's id, 0 when nothing is selected. */
    int getCountInId() const noexcept { return countIn.getSelectedId(); }

    /** The loop refresh's part: the loop label and the "Loop A/B" switch as the transport has
        them (a song load switches the loop off). */
    void showLoop();

    /** Shows "Sin batería" when the song loaded has drum stems to leave out. */
    void showDrumStemSwitch (bool songHasDrumStems);

    /** Called after "Sin batería" changed (the play page decodes the song again from where it is). */
    std::function<void()> onDrumStemsChanged;

    /** "Tempo y loop": shows the window (creating it the first time) and brings it to the front. */
    void open();

    /** Deletes the window (the controls stay); the play page does this before it stores the
        practice settings at shutdown. */
    void deleteWindow();

    /** A "Tap Tempo" press at nowMs. */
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
    void store();

    EngineControl& engine;
    PracticeTransport& transport;
    std::function<void()> save;
    TapTempo tapTempo;

    juce::Component content;
    std::unique_ptr<juce::DialogWindow> window;

    JUCE_DECLARE_NON_COPYABLE (TempoLoopWindow)
};
