#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Which MIDI inputs to open, from the devices there now and the choice the drummer made,
    remembered by name (so a device that comes back under another identifier is found again).
    Pure functions. */
namespace midiinputs
{
/** The remembered choice "every device". */
inline constexpr const char* everyDevice = "*";

/** Every device when the choice holds everyDevice; otherwise the chosen ones that are there;
    the first device when nothing was chosen, or none of the chosen is there (so the drummer
    is never left without input while the chosen one is away: it is opened again, in its
    place, when it comes back). */
juce::Array<juce::MidiDeviceInfo> devicesToOpen (const juce::Array<juce::MidiDeviceInfo>& available,
                                                 const juce::StringArray& chosen);

/** Where hits come from, for the status: the open devices' names joined by " + ", then
    "JACK MIDI" once hits came through the audio device; empty when neither. */
juce::String sourceText (const juce::StringArray& openNames, bool jackMidiSeen);
} // namespace midiinputs
