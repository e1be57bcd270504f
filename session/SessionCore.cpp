#include "session/SessionCore.h"

#include "core/AppDataFolder.h"
#include "engine/AudioEngine.h"
#include "engine/SongFolder.h"
#include "kits/KitLoader.h"
#include "practice/TakeNames.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"

#include <juce_audio_devices/juce_audio_devices.h>

SessionCore::SessionCore() : engine (std::make_unique<AudioEngine>()), device (std::make_unique<EngineDevice> (*engine))
{
    device->getDeviceManager().addChangeListener (this);
    refreshClock = std::make_unique<RefreshClock> (&engineControl.uiWake(), [this] { return engineControl.eventsPending(); });
    // First on every tick, so that the pages refresh with this tick's events.
    refreshClock->addClient ([this] { return engineControl.drainEvents (engineEvents) > 0; });
    refreshClock->start();

    TakesService::Hooks hooks;
    hooks.songFile = [this] { return transport.getSongFile(); };
    // A song folder stands in the player as its song.ini or chart: the folder names the song.
    hooks.songTitle = [this]
    {
        const auto& song = transport.getSongFile();
        return songfolder::isEntryName (song.getFileName()) ? song.getParentDirectory().getFileName()
                                                            : song.getFileNameWithoutExtension();
    };
    hooks.kitFolder = [this] { return kitSwitcher.getCurrentKit(); };
    hooks.midiMap = [this] { return midiLearn.midiMap; };
    hooks.restoreTransport = [this] { transport.restoreEngine(); };
    // The journals a crash left are recovered once the map is known (the play page starts it).
    takes = std::make_unique<TakesService> (engineControl, engineEvents, takenames::takesFolder(), std::move (hooks));
}

SessionCore::SessionCore (Offline) : engine (std::make_unique<AudioEngine>())
{
}

SessionCore::~SessionCore()
{
    takes.reset(); // ends a running take into its file, waits for the worker
    refreshClock.reset();
    closeMidiInput();
    if (device != nullptr)
        device->getDeviceManager().removeChangeListener (this);
}

void SessionCore::changeListenerCallback (juce::ChangeBroadcaster*)
{
    kitSwitcher.matchEngineRate();
}

void SessionCore::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
   #if JUCE_LINUX
    // Every ALSA input calls back on the framework's one sequencer thread: one producer.
    midiInputHandler.handleMessage (message);
   #else
    // Elsewhere each open input has a thread of its own: one at a time into the router and
    // the hit queue, which take a single producer. Only MIDI threads ever wait here.
    const juce::SpinLock::ScopedLockType oneAtATime (inputLock);
    midiInputHandler.handleMessage (message);
   #endif
}

bool SessionCore::openMidiInput (const juce::String& identifier)
{
    closeMidiInput();
    juce::MidiDeviceInfo device;
    device.identifier = identifier;
    return setMidiInputs ({ device }) == 1;
}

int SessionCore::setMidiInputs (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    // Those no longer wanted close first; those kept stay open, so a device that comes or
    // goes never interrupts the others.
    bool closed = false;
    for (auto it = midiInputs.begin(); it != midiInputs.end();)
    {
        bool wanted = false;
        for (const auto& d : devices)
            wanted = wanted || d.identifier == (*it)->getIdentifier();
        if (wanted)
        {
            ++it;
            continue;
        }
        (*it)->stop();
        it = midiInputs.erase (it);
        closed = true;
    }
    for (const auto& d : devices)
    {
        bool open = false;
        for (const auto& input : midiInputs)
            open = open || input->getIdentifier() == d.identifier;
        if (open)
            continue;
        if (auto input = juce::MidiInput::openDevice (d.identifier, this))
        {
            input->start();
            midiInputs.push_back (std::move (input));
        }
    }
    if (closed && midiInputs.empty())
        engineControl.resetPedalPosition(); // no pedal left to follow
    return (int) midiInputs.size();
}

void SessionCore::closeMidiInput()
{
    for (auto& input : midiInputs)
        input->stop();
    midiInputs.clear();

    engineControl.resetPedalPosition();
    midiInputQueues.clear();
}

juce::String SessionCore::getMidiInputName() const
{
    return getMidiInputNames().joinIntoString (" + ");
}

juce::StringArray SessionCore::getMidiInputNames() const
{
    juce::StringArray names;
    for (const auto& input : midiInputs)
        names.add (input->getName());
    return names;
}

juce::String SessionCore::getMidiInputIdentifier() const
{
    return midiInputs.empty() ? juce::String() : midiInputs.front()->getIdentifier();
}

void SessionCore::loadMixerSettings()
{
    loadMixerSettings (appdata::appDataFile (appdata::mixerFile), getKitKey());
}

void SessionCore::loadMixerSettings (const juce::File& mixerFile, const juce::String& kitKey)
{
    mixModel.load (mixerFile, kitKey);
}

void SessionCore::saveMixerSettings()
{
    mixModel.save (appdata::appDataFile (appdata::mixerFile), getKitKey());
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
    mixModel.applyPreset (preset);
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

void SessionCore::loadPracticeSettings()
{
    if (const auto stored = PracticeSettings::read (appdata::appDataFile (appdata::practiceFile)))
        transport.applySettings (*stored);
    else
        transport.pushToEngine();
    transport.onStore = [this] { savePracticeSettings(); };
}

void SessionCore::savePracticeSettings()
{
    transport.getSettings().save (appdata::appDataFile (appdata::practiceFile));
}

AudioSettings SessionCore::readAudioSettings()
{
    auto settings = AudioSettings::read (appdata::appDataFile (appdata::audioFile));
    engineControl.setCymbalChoke (settings.cymbalChoke);
    return settings;
}

juce::String SessionCore::openAudioDevice (const AudioSettings& settings)
{
    return device->open (settings.deviceStateToOpen());
}

void SessionCore::saveAudioSettings (double drumVolume, bool pedalCC4)
{
    const auto state = getDeviceManager().createStateXml();
    AudioSettings::save (appdata::appDataFile (appdata::audioFile), state.get(), drumVolume, pedalCC4,
                         engineControl.isCymbalChoke());
}
