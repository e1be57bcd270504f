#include "session/SessionCore.h"

#include "app/AppDataFolder.h"
#include "engine/AudioEngine.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"

#include <juce_audio_devices/juce_audio_devices.h>

SessionCore::SessionCore() : engine (std::make_unique<AudioEngine>())
{
    startTimer (30);
}

SessionCore::~SessionCore()
{
    stopTimer();
}

void SessionCore::timerCallback()
{
    engineEvents.drain (engineControl.eventQueue());
}

void SessionCore::loadMixerSettings()
{
    MixerSettings::load (appdata::appDataFile (appdata::mixerFile), getKitKey(), engineControl.mix());
}

void SessionCore::saveMixerSettings()
{
    MixerSettings::save (appdata::appDataFile (appdata::mixerFile), getKitKey(), engineControl.mix());
}

void SessionCore::applyPreset (const PresetMix& preset)
{
    presets::applyMix (preset, engineControl.mix());
}

AudioSettings SessionCore::readAudioSettings()
{
    auto settings = AudioSettings::read (appdata::appDataFile (appdata::audioFile));
    engineControl.setCymbalChoke (settings.cymbalChoke);
    return settings;
}

juce::String SessionCore::openAudioDevice (const AudioSettings& settings)
{
    return engineControl.openAudioDevice (settings.deviceStateToOpen());
}

void SessionCore::saveAudioSettings (double drumVolume, bool pedalCC4)
{
    const auto state = engineControl.getDeviceManager().createStateXml();
    AudioSettings::save (appdata::appDataFile (appdata::audioFile), state.get(), drumVolume, pedalCC4,
                         engineControl.isCymbalChoke());
}
