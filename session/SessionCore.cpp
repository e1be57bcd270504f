#include "session/SessionCore.h"

#include "app/AppDataFolder.h"
#include "engine/AudioEngine.h"
#include "kits/KitLoader.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"

#include <juce_audio_devices/juce_audio_devices.h>

SessionCore::SessionCore() : engine (std::make_unique<AudioEngine>())
{
    refreshClock = std::make_unique<RefreshClock> (&engineControl.uiWake(), [this] { return engineControl.eventsPending(); });
    // First on every tick, so that the pages refresh with this tick's events.
    refreshClock->addClient ([this] { return engineControl.drainEvents (engineEvents) > 0; });
    refreshClock->start();
}

SessionCore::SessionCore (Offline) : engine (std::make_unique<AudioEngine>())
{
}

SessionCore::~SessionCore()
{
    refreshClock.reset();
    closeMidiInput();
}

void SessionCore::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    midiInputHandler.handleMessage (message);
}

bool SessionCore::openMidiInput (const juce::String& identifier)
{
    closeMidiInput();
    midiInput = juce::MidiInput::openDevice (identifier, this);
    if (midiInput == nullptr)
        return false;
    midiInput->start();
    return true;
}

void SessionCore::closeMidiInput()
{
    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput = nullptr;
    }

    engineControl.resetPedalPosition();
    midiInputQueues.clear();
}

juce::String SessionCore::getMidiInputName() const
{
    return midiInput != nullptr ? midiInput->getName() : juce::String();
}

juce::String SessionCore::getMidiInputIdentifier() const
{
    return midiInput != nullptr ? midiInput->getIdentifier() : juce::String();
}

void SessionCore::loadMixerSettings()
{
    loadMixerSettings (appdata::appDataFile (appdata::mixerFile), getKitKey());
}

void SessionCore::loadMixerSettings (const juce::File& mixerFile, const juce::String& kitKey)
{
    MixerSettings::load (mixerFile, kitKey, engineControl.mix());
}

void SessionCore::saveMixerSettings()
{
    MixerSettings::save (appdata::appDataFile (appdata::mixerFile), getKitKey(), engineControl.mix());
}

void SessionCore::setVariations (const KitVariations& values, bool store)
{
    variations = values;
    for (int p = 0; p < piece::count; ++p)
        engineControl.setVariationMode (p, variations.forPiece (p));
    if (store)
        variationsettings::save (appdata::appDataFile (variationsettings::fileName), getKitKey(), variations);
}

void SessionCore::loadVariations()
{
    setVariations (variationsettings::load (appdata::appDataFile (variationsettings::fileName), getKitKey()), false);
}

void SessionCore::applyPreset (const PresetMix& preset)
{
    presets::applyMix (preset, engineControl.mix());
}

void SessionCore::useMidiMap (const MidiMap& map, const KeyArticulations& articulations)
{
    midiLearn.midiMap = map;
    midiLearn.articulations = articulations;
    midiLearn.publishMidiMap();
}

juce::String SessionCore::loadKitSamples (const juce::File& folder, double rate)
{
    return kits::loadKitSamples (folder, *engine, rate);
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
