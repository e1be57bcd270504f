#pragma once

#include "core/AppDataFolder.h"

#include <juce_core/juce_core.h>

namespace testsupport
{
/** Points the data folder at another place for one scope, then back where it was: in a
    test, the throw-away folder the test main set. Never back to the "real" location,
    which on Windows is the user's own %APPDATA% whatever the environment says (on Linux
    the test main's private HOME hides such a slip; on Windows nothing would). */
class ScopedAppDataFolder
{
public:
    explicit ScopedAppDataFolder (const juce::File& folder) { appdata::setAppDataFolderOverride (folder); }
    ~ScopedAppDataFolder() { appdata::setAppDataFolderOverride (previous); }

private:
    const juce::File previous = appdata::AppDataFolder();
    JUCE_DECLARE_NON_COPYABLE (ScopedAppDataFolder)
};
} // namespace testsupport
