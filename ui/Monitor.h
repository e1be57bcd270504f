#pragma once

#include "engine/AudioEngine.h"
#include "midi/PieceModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The play page behind the "Tocar" tab.

    The page's behaviour is split by subsystem: this file and Monitor.cpp hold
    construction, layout and painting; each subsystem (audio, MIDI, settings,
    kits, ...) keeps its operations in its own Monitor<Subsystem>.cpp.

    Four of its controls (the "Audio / ASIO" button, the MIDI refresh button,
    the "MIDI" label and the MIDI device selector) sit in the application's top
    bar: the tabs add them as their own children and place them. */
class Monitor : public juce::Component
{
public:
    Monitor ();
    ~Monitor () override;

    void paint (juce::Graphics& g) override;
    void resized () override;

    /** Called by the tabs just before the practice page replaces this one: ends
        what must not outlive the visible page (the kit view's hover, a pending
        MIDI learn, the open tool windows). */
    void leavingPlayTab ();

    /** The top-bar controls, for the tabs to adopt and place. */
    juce::TextButton& getAudioButton () noexcept { return audioButton; }
    juce::TextButton& getMidiRefreshButton () noexcept { return midiRefreshButton; }
    juce::Label& getMidiLabel () noexcept { return midiLabel; }
    juce::ComboBox& getMidiDeviceSelector () noexcept { return midiDeviceSelector; }

    /** The kit view piece under the mouse, piece::none when there is none. */
    PieceId getHoveredPiece () const noexcept { return hoveredPiece; }
    void setHoveredPiece (PieceId newPiece);

private:
    // Members are grouped as the page is built; construction runs top to bottom.

    // engine: first, so it is destroyed last, after everything that talks to it
    AudioEngine engine;
    juce::String audioDeviceError; // the device manager's text from opening the device

    // kit view
    PieceId hoveredPiece = piece::none;

    // tool windows
    juce::TextButton audioButton{"Audio / ASIO"};

    // captions
    juce::Label midiLabel{{}, "MIDI"};

    // MIDI
    juce::ComboBox midiDeviceSelector;
    juce::TextButton midiRefreshButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Monitor)
};
