#include "core/AppDataFolder.h"

namespace appdata
{
namespace
{
    juce::File& overrideFolder()
    {
        static juce::File folder;
        return folder;
    }
} // namespace

juce::File AppDataFolder()
{
    if (overrideFolder() != juce::File())
        return overrideFolder();

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Ombrelux");
}

juce::File appDataFile (const char* name)
{
    return AppDataFolder().getChildFile (name);
}

void setAppDataFolderOverride (const juce::File& folder)
{
    overrideFolder() = folder;
}
} // namespace appdata
