#include "midi/MidiInputChoice.h"

namespace midiinputs
{
juce::Array<juce::MidiDeviceInfo> devicesToOpen (const juce::Array<juce::MidiDeviceInfo>& available,
                                                 const juce::StringArray& chosen)
{
    if (chosen.contains (everyDevice))
        return available;

    juce::Array<juce::MidiDeviceInfo> open;
    for (const auto& d : available)
        if (chosen.contains (d.name))
            open.add (d);
    if (open.isEmpty() && ! available.isEmpty())
        open.add (available.getFirst());
    return open;
}

juce::String sourceText (const juce::StringArray& openNames, bool jackMidiSeen)
{
    auto names = openNames;
    if (jackMidiSeen)
        names.add ("JACK MIDI");
    return names.joinIntoString (" + ");
}
} // namespace midiinputs
