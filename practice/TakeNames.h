#pragma once

#include <juce_core/juce_core.h>

/** Where takes live and what they are called. */
namespace takenames
{
inline constexpr const char* folderName = "Tomas";
inline constexpr const char* noSong = "Sin cancion";
inline constexpr int longestName = 200; // characters of the title part, well inside file-system limits

/** "Tomas" in the data folder. */
juce::File takesFolder();

/** A name made safe for a file: no path separators, no "..", no control characters, no
    characters that some file systems refuse, no leading or trailing dots and spaces, at
    most longestName characters; empty when nothing is left. */
juce::String safeName (const juce::String& name);

/** "YYYY-MM-DD HH-MM-SS <title or 'Sin cancion'>", the title made safe. */
juce::String takeStem (juce::Time time, const juce::String& songTitle);

/** A stem for a new take in folder that no take or journal there uses yet: the second
    take of one second gets " (2)", and so on. */
juce::String uniqueStem (const juce::File& folder, const juce::String& stem);
} // namespace takenames
