#pragma once

#include "engine/EngineControl.h"
#include "engine/EngineEventHub.h"
#include "kits/KitSwitcher.h"
#include "midi/MidiInputHandler.h"
#include "midi/MidiInputQueues.h"
#include "midi/MidiLearn.h"
#include "session/EngineDevice.h"
#include "session/MixModel.h"
#include "session/RefreshClock.h"
#include "session/TakesService.h"
#include "session/TransportModel.h"
#include "settings/AudioSettings.h"
#include "settings/VariationSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

class AudioEngine;

struct PresetMix;

/** What the pages share for the program's whole life: the engine and the audio device that runs it, the
    MIDI input path (the input device, the queues to the message thread, the router into the
    engine, the map and MIDI learn), the playing kit, the mix and audio settings, the transport
    (tempo, metronome, count-in, loop, speed; "practice.xml") and the takes. The tabs own one and
    hand it to the play page and the practice page; it is built before them and outlives
    them, and the device closes just before the engine, last.

    It is the one place that applies a kit, a mix, a preset or a MIDI map to the engine, live
    and offline: the offline render (render/OfflineDriver) builds one without a device
    (SessionCore::offline) and sets it up through the same operations. Live,
    it owns the interface's refresh clock and drains the engine's events on each of its
    ticks, first, for all their listeners; the pages refresh on the same ticks.

    Threads: message thread, except getMidiInputHandler().handleMessage, which the MIDI
    input thread calls (the open MIDI input device hands every message to it). */
class SessionCore : private juce::MidiInputCallback, private juce::ChangeListener
{
public:
    SessionCore();
    ~SessionCore() override;

    /** A session that never opens a device and has no refresh clock: the offline render's, driven
        block by block through getEngineControl().renderOffline on the thread that made it. */
    struct Offline
    {
    };
    static constexpr Offline offline {};
    explicit SessionCore (Offline);

    /** The engine as the pages may use it. */
    EngineControl& getEngineControl() noexcept { return engineControl; }
    /** The engine's events, handed to every listener once per tick: getEngineEvents().addListener (fn). */
    EngineEventHub& getEngineEvents() noexcept { return engineEvents; }
    /** The interface's refresh clock (live sessions only): pages add their refresh as a client. */
    RefreshClock& getRefreshClock() noexcept
    {
        jassert (refreshClock != nullptr);
        return *refreshClock;
    }

    MidiLearn& getMidiLearn() noexcept { return midiLearn; }
    MidiInputQueues& getMidiInputQueues() noexcept { return midiInputQueues; }
    /** The MIDI input thread's entry: routes a message into the engine and queues its log line
        and learn note for the message thread. */
    MidiInputHandler& getMidiInputHandler() noexcept { return midiInputHandler; }

    /** The MIDI input device, one for the program whichever page shows: opens the device with
        this identifier, after closing the one open before; false when it cannot be opened. */
    bool openMidiInput (const juce::String& identifier);
    /** Several inputs at once: opens these devices (by identifier), keeping those already open
        and closing the others. Returns how many are open. */
    int setMidiInputs (const juce::Array<juce::MidiDeviceInfo>& devices);
    /** Closes every device, forgets the last pedal position and drops what the queues still hold. */
    void closeMidiInput();
    bool isMidiInputOpen() const noexcept { return ! midiInputs.empty(); }
    /** The open devices' names (joined by " + "), and the first one's identifier; empty when
        none is open. */
    juce::String getMidiInputName() const;
    juce::StringArray getMidiInputNames() const;
    juce::String getMidiInputIdentifier() const;

    /** Tempo, metronome, count-in, loop, speed and the song loaded: what both pages set and show. */
    TransportModel& getTransport() noexcept { return transport; }
    /** The takes ("Grabar", "Tomas"), live sessions only. */
    TakesService& getTakes() noexcept
    {
        jassert (takes != nullptr);
        return *takes;
    }

    kits::KitSwitcher& getKitSwitcher() noexcept { return kitSwitcher; }
    /** The key of the current kit's mix: its folder's full path, empty for the built-in kit. */
    juce::String getKitKey() const { return kitSwitcher.getKitKey(); }

    //==============================================================================
    // Settings and the mix.

    /** The current kit's mix: the panels and the presets change it here and listen to it. */
    MixModel& getMix() noexcept { return mixModel; }

    /** Resets the whole mix to its defaults, then applies the current kit's entry of "mixer-v5.xml". */
    void loadMixerSettings();
    /** The same from another mixer file, for the kit with this key (offline). */
    void loadMixerSettings (const juce::File& mixerFile, const juce::String& kitKey);
    /** Stores the current kit's mix in "mixer-v5.xml", keeping the other kits' entries. */
    void saveMixerSettings();
    /** The current kit's "Variaciones", as "variations-v1.xml" holds them. */
    const KitVariations& getVariations() const noexcept { return variations; }
    /** Gives the engine these variations for the current kit and, live, stores them. */
    void setVariations (const KitVariations& values, bool store = true);
    /** Reads the current kit's entry of "variations-v1.xml" into the engine. */
    void loadVariations();

    /** Applies a preset's mix to the current kit (the caller stores it). */
    void applyPreset (const PresetMix& preset);

    /** Offline: plays through this map (the live map comes from MIDI learn's file). */
    void useMidiMap (const MidiMap& map, const KeyArticulations& articulations = {});
    /** Offline: reads a kit folder's samples into the engine at this rate (0: the engine's),
        as a kit change does, without touching the kit list; the kit loader's message. */
    juce::String loadKitSamples (const juce::File& folder, double rate = 0.0);

    /** Reads "practice.xml" into the transport (a missing or malformed file leaves what it has)
        and sends the transport to the engine; from then on every change of a stored value
        writes the file again. */
    void loadPracticeSettings();
    /** Writes "practice.xml" from the transport. */
    void savePracticeSettings();

    /** Reads "audio-v4.xml" and gives the engine its cymbal choke switch from it. */
    AudioSettings readAudioSettings();
    /** Opens the audio device with the state read from "audio-v4.xml"; the device manager's error text. */
    juce::String openAudioDevice (const AudioSettings& settings);
    /** The program's audio device (live sessions only): the audio window and the status line show it. */
    juce::AudioDeviceManager& getDeviceManager() noexcept
    {
        jassert (device != nullptr);
        return device->getDeviceManager();
    }
    /** Writes "audio-v4.xml": the device manager's state, the drum volume, "Pedal CC4" and the choke switch. */
    void saveAudioSettings (double drumVolume, bool pedalCC4);

    /** Set-up code and tests that need the engine itself (the pages use the facade; the
        engine's header is not included here, so a page cannot reach past it by accident). */
    AudioEngine& getEngine() noexcept { return *engine; }

private:
    /** MIDI input thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    /** The audio device changed: the kit follows its rate. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    std::unique_ptr<AudioEngine> engine; // first: destroyed last, after everything that talks to it
    std::unique_ptr<EngineDevice> device; // live only; closes before the engine goes
    EngineControl engineControl { *engine };
    EngineEventHub engineEvents;
    MixModel mixModel { engineControl };
    kits::KitSwitcher kitSwitcher { *engine };
    KitVariations variations; // the current kit's
    TransportModel transport { engineControl };

    MidiLearn midiLearn { engineControl.noteMap(), &engineControl.padParameters() };
    MidiInputQueues midiInputQueues;
    MidiInputHandler midiInputHandler { engineControl.makeHitRouter(), midiInputQueues, midiLearn.mappingGeneration };
    std::unique_ptr<RefreshClock> refreshClock; // live only
    std::unique_ptr<TakesService> takes;        // live only; ends a running take before the engine goes
    juce::SpinLock inputLock; // the MIDI threads of several inputs, where each has its own
    std::vector<std::unique_ptr<juce::MidiInput>> midiInputs; // last: closed before what they feed goes away

    JUCE_DECLARE_NON_COPYABLE (SessionCore)
};
