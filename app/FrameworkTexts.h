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
} // namespace frameworktexts
