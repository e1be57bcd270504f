#pragma once

#include "ui/MidiLogView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The MIDI controls of the play page: the device selector and its refresh button (both
    shown in the top bar), "Ver MIDI", and the MIDI log with "Limpiar". Knows the texts
    and the log's bookkeeping; opening devices is the page's. Message thread. */
struct MidiRow
{
    static constexpr const char* noConnectionText = "Sin conexion MIDI";
    /** The source of the MIDI that comes with the audio device's cycle. */
    static constexpr const char* deviceMidiName = "JACK MIDI";

    MidiRow();

    /** "Conectado: " + name, or "Sin conexion MIDI" for an empty name. */
    static juce::String connectionText (const juce::String& deviceName);
    /** What the connection line names: the open MIDI input, "JACK MIDI" once events came
        through the audio device, or both joined by " + ". */
    static juce::String sourceName (const juce::String& inputName, bool deviceMidiSeen);
    /** The connection line once events arrived: "Conectado: " + name (or "ninguno") + " | Eventos: " + count. */
    static juce::String eventsText (const juce::String& deviceName, int events);

    /** Shows or hides the log with "Limpiar"; the button reads "Ocultar MIDI" while it shows. */
    void setLogShown (bool shown);
    /** Appends one tick's lines to the log's ring and counts them. */
    void appendLines (const std::vector<juce::String>& lines);
    void clearLog();

    juce::ComboBox deviceSelector;
    juce::TextButton refreshButton;
    juce::TextButton clearButton { "Limpiar" };
    juce::TextButton logButton { "Ver MIDI" };
    bool logShown = false;
    MidiLogView log;
    int eventCount = 0;

    JUCE_DECLARE_NON_COPYABLE (MidiRow)
};
