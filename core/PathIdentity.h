#pragma once

#include <juce_core/juce_core.h>

/** When two spellings of a full path name one file, as the platform's file names are
    compared: on Windows without regard to case and with either slash as separator
    ("C:\Música\a.mp3" is "c:/MÚSICA/A.MP3"), elsewhere only when they are equal. For
    paths that are identities: the library's songs, kit folders, imported kits. */
namespace pathidentity
{
enum class Rules
{
    exact,   // Linux and the other POSIX systems
    windows, // case-insensitive names, '/' and '\' both separators
};

#if JUCE_WINDOWS
inline constexpr Rules platformRules = Rules::windows;
#else
inline constexpr Rules platformRules = Rules::exact;
#endif

/** The form under which equal paths are equal strings (a key for maps and hashes). */
juce::String key (const juce::String& path, Rules rules = platformRules);

/** Whether the two paths name one file under the rules. */
bool same (const juce::String& a, const juce::String& b, Rules rules = platformRules);
} // namespace pathidentity
