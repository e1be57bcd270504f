#pragma once

#include <juce_core/juce_core.h>

/** The framework draws some texts of its own: the file chooser it shows where the
    system has none, the audio device settings, text-field menus and alert buttons.
    These are their Spanish forms, so that no English shows in a Spanish program. */
namespace frameworktexts
{
/** The translation in the framework's format (lines of "English" = "Spanish"). */
juce::String spanishMappings();

/** Makes the framework's TRANS() answer in Spanish for the rest of the process. */
void install();

/** Texts the framework builds without TRANS(): a device's channel names ("Output
    channel 3" on Windows, "channel 3" from ALSA) become "Salida 3", "Entrada 3" or
    "canal 3"; other names stay as the device gives them. */
juce::String spanishChannelName (const juce::String& name);

/** The names of stereo pairs, formed as the device selector forms them ("Salida 1" and
    "Salida 2" make "Salida 1 + 2"; an odd last channel stands alone). */
juce::StringArray channelPairs (const juce::StringArray& names);

/** A buffer size as the device selector lists it, "480 samples (10.0 ms)", in Spanish:
    "480 muestras (10.0 ms)". Other texts are returned unchanged. */
juce::String spanishBufferSize (const juce::String& item);
} // namespace frameworktexts
