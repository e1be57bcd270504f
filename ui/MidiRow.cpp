#include "ui/MidiRow.h"

MidiRow::MidiRow()
{
    refreshButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x21BB));
    refreshButton.setComponentID ("ui-glyph-refresh");
    refreshButton.setTooltip ("Actualizar dispositivos MIDI");

    // Transparent, so that the selector blends into the MIDI chip of the top bar.
    deviceSelector.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    deviceSelector.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    deviceSelector.setTextWhenNothingSelected (noConnectionText);
    deviceSelector.setTooltip ("Dispositivo MIDI");

    logButton.setComponentID ("ui-icon-midi");
}

juce::String MidiRow::connectionText (const juce::String& deviceName)
{
    return deviceName.isNotEmpty() ? "Conectado: " + deviceName : juce::String (noConnectionText);
}

juce::String MidiRow::sourceName (const juce::String& inputName, bool deviceMidiSeen)
{
    if (! deviceMidiSeen)
        return inputName;
    return inputName.isNotEmpty() ? inputName + " + " + deviceMidiName : juce::String (deviceMidiName);
}

juce::String MidiRow::eventsText (const juce::String& deviceName, int events)
{
    return "Conectado: " + (deviceName.isNotEmpty() ? deviceName : juce::String ("ninguno")) +
           " | Eventos: " + juce::String (events);
}

void MidiRow::setLogShown (bool shown)
{
    logShown = shown;
    log.setVisible (shown);
    clearButton.setVisible (shown);
    logButton.setButtonText (shown ? "Ocultar MIDI" : "Ver MIDI");
    logButton.setToggleState (shown, juce::dontSendNotification);
}

void MidiRow::appendLines (const std::vector<juce::String>& lines)
{
    if (lines.empty())
        return;

    eventCount += (int) lines.size();
    log.append (lines);
}

void MidiRow::clearLog()
{
    log.clear();
    eventCount = 0;
}
