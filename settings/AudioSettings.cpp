#include "settings/AudioSettings.h"

#include "core/SettingsFile.h"

#include <cmath>

AudioSettings AudioSettings::read (const juce::File& file)
{
    AudioSettings result;
    result.deviceState = settings::readDataFileXml (file);

    if (result.deviceState != nullptr)
    {
        const auto master = result.deviceState->getDoubleAttribute ("master", defaultMaster);
        // Not-a-number has no nearer bound: it keeps the default instead of reaching the slider.
        result.master = std::isnan (master) ? defaultMaster : juce::jlimit (0.0, 1.0, master);
        result.hiHatCC4 = result.deviceState->getBoolAttribute ("hiHatCC4", true);
        result.cymbalChoke = result.deviceState->getBoolAttribute ("cymbalChoke", true);
    }

    return result;
}

const juce::XmlElement* AudioSettings::deviceStateToOpen() const noexcept
{
    return deviceState != nullptr && deviceState->hasAttribute ("deviceType") ? deviceState.get() : nullptr;
}

bool AudioSettings::save (const juce::File& file, const juce::XmlElement* deviceState, double master, bool hiHatCC4,
                          bool cymbalChoke)
{
    auto root = deviceState != nullptr ? juce::XmlElement (*deviceState) : juce::XmlElement ("DEVICESETUP");
    root.setAttribute ("master", master);
    root.setAttribute ("hiHatCC4", hiHatCC4 ? 1 : 0);
    root.setAttribute ("cymbalChoke", cymbalChoke ? 1 : 0);
    return settings::writeXmlSettingsFile (file, root);
}
