#include "session/StudioDeviceManager.h"

#include "engine/JackDevice.h"

void StudioDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

#if JUCE_LINUX
    // In the framework's place among the types (after ALSA), so the device selector lists
    // them in the usual order.
    int index = types.size();
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == jackdevice::typeName)
        {
            index = i;
            types.remove (i);
            break;
        }
    types.insert (index, jackdevice::createDeviceType().release());
#endif
}
