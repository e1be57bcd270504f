#include "engine/JackDevice.h"

#if JUCE_LINUX

#include "midi/CycleMidi.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>

namespace jackdevice
{
namespace
{
/** JACK's port-name lists, freed with jack_free. */
struct PortNames
{
    explicit PortNames (const char** list) noexcept : names (list) {}
    ~PortNames()
    {
        if (names != nullptr)
            jack_free (names);
    }
    PortNames (const PortNames&) = delete;
    PortNames& operator= (const PortNames&) = delete;

    /** The full names ("client:port"). */
    juce::StringArray all() const
    {
        juce::StringArray result;
        for (int i = 0; names != nullptr && names[i] != nullptr; ++i)
            result.add (juce::CharPointer_UTF8 (names[i]));
        return result;
    }

    const char** names;
};

juce::StringArray audioPorts (jack_client_t* client, unsigned long flags)
{
    return client != nullptr ? PortNames (jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)).all()
                             : juce::StringArray();
}

juce::String clientOf (const juce::String& portName)
{
    return portName.upToFirstOccurrenceOf (":", false, false);
}

/** Our own clients: this one, and the unique names JACK gives further instances. */
bool isOurs (const juce::String& client)
{
    return client == clientName || client.startsWith (juce::String (clientName) + "-");
}

/** The audio ports of one client, full names in JACK's order. */
/** A client of the running server. A server that is there but slow to answer (a loaded
    machine, a server that has just started) can fail a client's start; a few more tries
    are what a user would do by hand. With no server at all it gives up at once. */
jack_client_t* openClient (const char* name)
{
    for (int attempt = 0;; ++attempt)
    {
        jack_status_t status {};
        if (auto* client = jack_client_open (name, JackNoStartServer, &status))
            return client;
        if ((status & JackServerFailed) != 0 || attempt == 2)
            return nullptr;
        juce::Thread::sleep (100);
    }
}

juce::StringArray portsOfClient (jack_client_t* client, const juce::String& name, unsigned long flags)
{
    juce::StringArray result;
    for (const auto& port : audioPorts (client, flags))
        if (clientOf (port) == name)
            result.add (port);
    return result;
}

void ignoreMessage (const char*) {}

class DeviceType;

//==============================================================================
class Device final : public juce::AudioIODevice, public CycleMidiSource, private juce::AsyncUpdater
{
public:
    Device (DeviceType& typeToUse, const juce::String& outName, const juce::String& inName);
    ~Device() override;

    juce::StringArray getOutputChannelNames() override { return shortNames (outputName, JackPortIsInput); }
    juce::StringArray getInputChannelNames() override { return shortNames (inputName, JackPortIsOutput); }

    juce::Array<double> getAvailableSampleRates() override
    {
        juce::Array<double> rates;
        if (client != nullptr)
            rates.add ((double) jack_get_sample_rate (client));
        return rates;
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        juce::Array<int> sizes;
        if (client != nullptr)
            sizes.add ((int) jack_get_buffer_size (client));
        return sizes;
    }

    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    int getCurrentBufferSizeSamples() override { return client != nullptr ? (int) jack_get_buffer_size (client) : 0; }
    double getCurrentSampleRate() override { return client != nullptr ? (double) jack_get_sample_rate (client) : 0.0; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double,
                       int) override;
    void close() override;
    void start (juce::AudioIODeviceCallback* newCallback) override;
    void stop() override { start (nullptr); }

    bool isOpen() override { return deviceIsOpen; }
    bool isPlaying() override { return callback != nullptr; }
    int getCurrentBitDepth() override { return 32; }
    juce::String getLastError() override { return lastError; }
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputChannels; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputChannels; }
    int getOutputLatencyInSamples() override { return latencyOf (outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return latencyOf (inputPorts, JackCaptureLatency); }

    // CycleMidiSource: the buffer of midi_in, valid during process() only.
    int getNumCycleMidiEvents() const noexcept override
    {
        return cycleMidi != nullptr ? (int) jack_midi_get_event_count (cycleMidi) : 0;
    }

    bool getCycleMidiEvent (int index, CycleMidiEvent& event) const noexcept override
    {
        jack_midi_event_t e;
        if (cycleMidi == nullptr || index < 0 || jack_midi_event_get (&e, cycleMidi, (uint32_t) index) != 0)
            return false;
        event.data = e.buffer;
        event.size = e.size;
        event.frame = (int) e.time;
        return true;
    }

    juce::String getClientName() const
    {
        return client != nullptr && ! serverGone.load()
                   ? juce::String (juce::CharPointer_UTF8 (jack_get_client_name (client)))
                   : juce::String();
    }

    const juce::String inputName, outputName;

private:
    juce::StringArray shortNames (const juce::String& name, unsigned long flags) const
    {
        juce::StringArray names;
        for (const auto& port : portsOfClient (client, name, flags))
            names.add (port.fromFirstOccurrenceOf (":", false, false));
        return names;
    }

    int latencyOf (const juce::Array<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
    {
        int latency = 0;
        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            jack_port_get_latency_range (port, mode, &range);
            latency = juce::jmax (latency, (int) range.max);
        }
        return latency;
    }

    void connectMidiSources();
    void updateActivePorts();
    void handleAsyncUpdate() override;

    int process (jack_nframes_t frames) noexcept;

    static int processCallback (jack_nframes_t frames, void* arg)
    {
        return arg != nullptr ? static_cast<Device*> (arg)->process (frames) : 0;
    }
    static int xrunCallback (void* arg)
    {
        if (arg != nullptr)
            static_cast<Device*> (arg)->xruns.fetch_add (1, std::memory_order_relaxed);
        return 0;
    }
    static void portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* arg)
    {
        if (arg != nullptr)
            static_cast<Device*> (arg)->triggerAsyncUpdate();
    }
    // JACK's notification thread: a port came or went. A hardware MIDI port that appears
    // (a module plugged in, a2jmidid or PipeWire bridging it) is connected to midi_in from the
    // message thread: no JACK call may be made from inside a JACK callback.
    // Only the new port is looked at: a source the user disconnected stays disconnected.
    static void portRegistrationCallback (jack_port_id_t id, int registered, void* arg)
    {
        auto* self = static_cast<Device*> (arg);
        if (self == nullptr || registered == 0)
            return;
        int start1, size1, start2, size2;
        self->newPorts.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 > 0)
        {
            self->newPortIds[(size_t) (size1 > 0 ? start1 : start2)] = id;
            self->newPorts.finishedWrite (1);
        }
        else
        {
            self->midiSourcesPending = true; // too many at once: look at them all
        }
        self->triggerAsyncUpdate();
    }
    void connectNewMidiSources();
    static int bufferSizeCallback (jack_nframes_t, void* arg)
    {
        if (arg != nullptr)
        {
            static_cast<Device*> (arg)->restartPending = true;
            static_cast<Device*> (arg)->triggerAsyncUpdate();
        }
        return 0;
    }
    static void infoShutdownCallback (jack_status_t, const char*, void* arg);

    DeviceType& type;
    jack_client_t* client = nullptr;
    std::atomic<bool> serverGone { false };
    std::atomic<bool> restartPending { false };
    std::atomic<bool> midiSourcesPending { false };
    std::array<jack_port_id_t, 64> newPortIds {}; // registered ports, from JACK's notification thread
    juce::AbstractFifo newPorts { 64 };
    bool deviceIsOpen = false;
    juce::String lastError;

    juce::CriticalSection callbackLock; // held by the message thread only to swap the callback
    juce::AudioIODeviceCallback* callback = nullptr;

    juce::Array<jack_port_t*> inputPorts, outputPorts;
    jack_port_t* midiPort = nullptr;
    void* cycleMidi = nullptr; // process() only
    juce::HeapBlock<const float*> inChans;
    juce::HeapBlock<float*> outChans;
    juce::BigInteger activeInputChannels, activeOutputChannels;
    std::atomic<int> xruns { 0 };
};

//==============================================================================
class DeviceType final : public juce::AudioIODeviceType, private juce::AsyncUpdater
{
public:
    DeviceType() : juce::AudioIODeviceType (jackdevice::typeName)
    {
        // An unreachable server is an ordinary case (the type lists no devices then), not
        // something to print on every scan.
        jack_set_error_function (ignoreMessage);
        jack_set_info_function (ignoreMessage);
    }

    ~DeviceType() override { cancelPendingUpdate(); }

    void scanForDevices() override
    {
        hasScanned = true;
        inputNames.clear();
        outputNames.clear();

        auto* scanner = openClient ("tiskalon-scan");
        if (scanner == nullptr)
            return;

        // A client with outputs can feed our inputs, one with inputs takes our outputs.
        for (const auto& port : audioPorts (scanner, JackPortIsOutput))
            if (! isOurs (clientOf (port)))
                inputNames.addIfNotAlreadyThere (clientOf (port));
        for (const auto& port : audioPorts (scanner, JackPortIsInput))
            if (! isOurs (clientOf (port)))
                outputNames.addIfNotAlreadyThere (clientOf (port));
        jack_client_close (scanner);
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? inputNames : outputNames;
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (auto* d = dynamic_cast<Device*> (device))
            return asInput ? inputNames.indexOf (d->inputName) : outputNames.indexOf (d->outputName);
        return -1;
    }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override
    {
        if (! hasScanned)
            scanForDevices();
        if (inputNames.contains (inputDeviceName) || outputNames.contains (outputDeviceName))
            return new Device (*this, outputDeviceName, inputDeviceName);
        return nullptr;
    }

    /** JACK's notification thread: the server went away. The device manager hears it on
        the message thread, finds the device gone from the list and closes it. */
    void serverStopped() { triggerAsyncUpdate(); }

    /** Message thread: a device's channels changed. */
    void channelsChanged() { callDeviceChangeListeners(); }

    /** The ports that fed midi_in when the last device closed, connected again at the next open. */
    juce::StringArray midiSources;

private:
    void handleAsyncUpdate() override
    {
        scanForDevices();
        callDeviceChangeListeners();
    }

    juce::StringArray inputNames, outputNames;
    bool hasScanned = false;
};

//==============================================================================
Device::Device (DeviceType& typeToUse, const juce::String& outName, const juce::String& inName)
    : juce::AudioIODevice (outName.isEmpty() ? inName : outName, jackdevice::typeName), inputName (inName),
      outputName (outName), type (typeToUse)
{
    client = openClient (clientName);
    if (client == nullptr)
        return;

    // One port for each port of the chosen clients, named as the framework names them.
    const auto ins = getInputChannelNames();
    for (int i = 0; i < ins.size(); ++i)
        inputPorts.add (jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsInput, 0));
    const auto outs = getOutputChannelNames();
    for (int i = 0; i < outs.size(); ++i)
        outputPorts.add (jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    inputPorts.removeAllInstancesOf (nullptr);
    outputPorts.removeAllInstancesOf (nullptr);
    midiPort = jack_port_register (client, midiPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);

    inChans.calloc ((size_t) inputPorts.size() + 2);
    outChans.calloc ((size_t) outputPorts.size() + 2);
}

Device::~Device()
{
    close();
    cancelPendingUpdate();
    // After a server shutdown the client is JACK's to clean up; closing it would talk to a
    // server that is gone.
    if (client != nullptr && ! serverGone.load())
        jack_client_close (client);
}

juce::String Device::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int)
{
    if (client == nullptr || serverGone.load())
    {
        lastError = "No JACK client running";
        return lastError;
    }

    lastError.clear();
    close();

    xruns.store (0);
    // Named before its first cycle, so tools tell the audio thread from the others.
    jack_set_thread_init_callback (client, [] (void*) { juce::Thread::setCurrentThreadName ("JACK audio"); }, nullptr);
    jack_set_process_callback (client, processCallback, this);
    jack_set_port_connect_callback (client, portConnectCallback, this);
    jack_set_port_registration_callback (client, portRegistrationCallback, this);
    jack_set_buffer_size_callback (client, bufferSizeCallback, this);
    jack_on_info_shutdown (client, infoShutdownCallback, this);
    jack_set_xrun_callback (client, xrunCallback, this);
    if (jack_activate (client) != 0)
    {
        lastError = "Cannot activate the JACK client";
        return lastError;
    }
    deviceIsOpen = true;

    // The chosen channels of the chosen clients, as the framework's device connects them.
    const auto sources = portsOfClient (client, inputName, JackPortIsOutput);
    for (int i = 0; i < sources.size() && i < inputPorts.size(); ++i)
        if (inputChannels[i])
            jack_connect (client, sources[i].toRawUTF8(), jack_port_name (inputPorts[i]));
    const auto destinations = portsOfClient (client, outputName, JackPortIsInput);
    for (int i = 0; i < destinations.size() && i < outputPorts.size(); ++i)
        if (outputChannels[i])
            jack_connect (client, jack_port_name (outputPorts[i]), destinations[i].toRawUTF8());

    connectMidiSources();
    updateActivePorts();
    return lastError;
}

void Device::connectMidiSources()
{
    if (midiPort == nullptr)
        return;

    // The drum module's port, wherever it shows up as hardware (ALSA through JACK, a2jmidid,
    // PipeWire), and what fed the port last time.
    auto sources =
        PortNames (jack_get_ports (client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput))
            .all();
    sources.addArray (type.midiSources);
    sources.removeDuplicates (false);
    for (const auto& source : sources)
        if (! jack_port_connected_to (midiPort, source.toRawUTF8()))
            jack_connect (client, source.toRawUTF8(), jack_port_name (midiPort));
}

void Device::close()
{
    stop();

    if (client != nullptr && deviceIsOpen && ! serverGone.load())
    {
        // Asked of the server: the client's own view of the graph catches up a cycle later.
        if (midiPort != nullptr)
            type.midiSources = PortNames (jack_port_get_all_connections (client, midiPort)).all();

        jack_deactivate (client);
        jack_set_xrun_callback (client, xrunCallback, nullptr);
        jack_set_process_callback (client, processCallback, nullptr);
        jack_set_port_connect_callback (client, portConnectCallback, nullptr);
        jack_set_port_registration_callback (client, portRegistrationCallback, nullptr);
        jack_set_buffer_size_callback (client, bufferSizeCallback, nullptr);
        jack_on_info_shutdown (client, infoShutdownCallback, nullptr);
    }

    deviceIsOpen = false;
}

void Device::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! deviceIsOpen || newCallback == callback)
        return;

    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    auto* oldCallback = callback;
    {
        const juce::ScopedLock sl (callbackLock);
        callback = newCallback;
    }

    if (oldCallback != nullptr)
        oldCallback->audioDeviceStopped();
}

int Device::process (jack_nframes_t frames) noexcept
{
    const int n = (int) frames;

    // The lock is only ever held by the message thread for the moment it swaps the
    // callback; a cycle that meets it then plays silence rather than wait. The active
    // channels change only while no callback is set, so they are read after the check.
    const juce::ScopedTryLock sl (callbackLock);
    if (! sl.isLocked() || callback == nullptr)
    {
        for (auto* port : outputPorts)
            if (auto* out = (float*) jack_port_get_buffer (port, frames))
                juce::FloatVectorOperations::clear (out, n);
        return 0;
    }

    int numIns = 0, numOuts = 0;
    for (int i = 0; i < inputPorts.size(); ++i)
        if (activeInputChannels[i])
            if (auto* in = (const float*) jack_port_get_buffer (inputPorts.getUnchecked (i), frames))
                inChans[numIns++] = in;
    for (int i = 0; i < outputPorts.size(); ++i)
    {
        auto* out = (float*) jack_port_get_buffer (outputPorts.getUnchecked (i), frames);
        if (out == nullptr)
            continue;
        if (activeOutputChannels[i])
            outChans[numOuts++] = out;
        else
            juce::FloatVectorOperations::clear (out, n); // a port connected later starts silent
    }

    cycleMidi = midiPort != nullptr ? jack_port_get_buffer (midiPort, frames) : nullptr;
    callback->audioDeviceIOCallbackWithContext (inChans.getData(), numIns, outChans.getData(), numOuts, n, {});
    cycleMidi = nullptr;
    return 0;
}

void Device::updateActivePorts()
{
    // As the framework's device: a channel is active while its port is connected.
    juce::BigInteger outs, ins;
    for (int i = 0; i < outputPorts.size(); ++i)
        if (jack_port_connected (outputPorts.getUnchecked (i)))
            outs.setBit (i);
    for (int i = 0; i < inputPorts.size(); ++i)
        if (jack_port_connected (inputPorts.getUnchecked (i)))
            ins.setBit (i);

    if (outs == activeOutputChannels && ins == activeInputChannels)
        return;

    auto* oldCallback = callback;
    stop();
    activeOutputChannels = outs;
    activeInputChannels = ins;
    if (oldCallback != nullptr)
        start (oldCallback);
    type.channelsChanged();
}

void Device::handleAsyncUpdate()
{
    if (serverGone.load() || ! deviceIsOpen)
        return;

    // A new period size: the callback is prepared again for it.
    if (restartPending.exchange (false))
        if (auto* current = callback)
        {
            stop();
            start (current);
        }
    connectNewMidiSources();
    updateActivePorts();
}

void Device::connectNewMidiSources()
{
    if (midiSourcesPending.exchange (false))
        connectMidiSources();
    int start1, size1, start2, size2;
    newPorts.prepareToRead (newPorts.getNumReady(), start1, size1, start2, size2);
    const auto connect = [this] (int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            auto* port = jack_port_by_id (client, newPortIds[(size_t) i]);
            if (port == nullptr || midiPort == nullptr)
                continue;
            const int flags = jack_port_flags (port);
            const char* type = jack_port_type (port);
            if ((flags & JackPortIsPhysical) != 0 && (flags & JackPortIsOutput) != 0 && type != nullptr
                && std::strcmp (type, JACK_DEFAULT_MIDI_TYPE) == 0 && ! jack_port_connected_to (midiPort, jack_port_name (port)))
                jack_connect (client, jack_port_name (port), jack_port_name (midiPort));
        }
    };
    connect (start1, size1);
    connect (start2, size2);
    newPorts.finishedRead (size1 + size2);
}

void Device::infoShutdownCallback (jack_status_t, const char*, void* arg)
{
    if (auto* device = static_cast<Device*> (arg))
    {
        device->serverGone.store (true);
        device->type.serverStopped();
    }
}
} // namespace

std::unique_ptr<juce::AudioIODeviceType> createDeviceType()
{
    return std::make_unique<DeviceType>();
}

juce::String clientNameOf (juce::AudioIODevice* device)
{
    auto* jack = dynamic_cast<Device*> (device);
    return jack != nullptr ? jack->getClientName() : juce::String();
}
} // namespace jackdevice
#else
namespace jackdevice
{
std::unique_ptr<juce::AudioIODeviceType> createDeviceType()
{
    return nullptr;
}
juce::String clientNameOf (juce::AudioIODevice*)
{
    return {};
}
} // namespace jackdevice
#endif
