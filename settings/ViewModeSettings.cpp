#include "settings/ViewModeSettings.h"

#include "core/SettingsFile.h"

bool ViewModeSettings::readPrefersReferenceView (const juce::File& file)
{
    return settings::loadText (file).trim() != "classic";
}

bool ViewModeSettings::saveViewMode (const juce::File& file, bool referenceViewShown)
{
    return settings::replaceFileAtomically (file, referenceViewShown ? "reference-kit" : "classic");
}
