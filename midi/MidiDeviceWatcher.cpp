#include "midi/MidiDeviceWatcher.h"

#if JUCE_LINUX && JUCE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace
{
#if JUCE_LINUX && JUCE_ALSA
/** A sequencer client with no ports, for listing only (so it appears in no device list). */
class SequencerList
{
public:
    SequencerList()
    {
        if (snd_seq_open (&handle, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) != 0)
            handle = nullptr;
    }
    ~SequencerList()
    {
        if (handle != nullptr)
            snd_seq_close (handle);
    }

    juce::Array<juce::MidiDeviceInfo> inputs() const
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        if (handle == nullptr)
            return devices;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca (&client);
        snd_seq_port_info_alloca (&port);
        // As the framework lists them: from client 1 on, every port others may subscribe to for reading.
        snd_seq_client_info_set_client (client, 0);
        while (snd_seq_query_next_client (handle, client) == 0)
        {
            const int id = snd_seq_client_info_get_client (client);
            snd_seq_port_info_set_client (port, id);
            snd_seq_port_info_set_port (port, -1);
            while (snd_seq_query_next_port (handle, port) == 0)
                if ((snd_seq_port_info_get_capability (port) & SND_SEQ_PORT_CAP_SUBS_READ) != 0)
                    devices.add ({ juce::String (snd_seq_port_info_get_name (port)),
                                   juce::String (id) + "-" + juce::String (snd_seq_port_info_get_port (port)) });
        }
        return devices;
    }

private:
    snd_seq_t* handle = nullptr;
};
#endif

bool sameDevices (const juce::Array<juce::MidiDeviceInfo>& a, const juce::Array<juce::MidiDeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.getReference (i).name != b.getReference (i).name ||
            a.getReference (i).identifier != b.getReference (i).identifier)
            return false;
    return true;
}
} // namespace

class MidiDeviceWatcher::Worker : public juce::Thread
{
public:
    Worker (MidiDeviceWatcher& ownerToUse, Lister listerToUse, int intervalToUse)
        : juce::Thread ("MIDI device watch"), owner (ownerToUse), lister (std::move (listerToUse)),
          intervalMs (intervalToUse)
    {
    }

    void run() override
    {
#if JUCE_LINUX && JUCE_ALSA
        SequencerList sequencer; // opened on this thread and used only here
        if (! lister)
            lister = [&sequencer] { return sequencer.inputs(); };
#else
        if (! lister)
            lister = [] { return juce::MidiInput::getAvailableDevices(); };
#endif
        juce::Array<juce::MidiDeviceInfo> last;
        bool first = true;
        while (! threadShouldExit())
        {
            auto now = lister();
            if (first || ! sameDevices (now, last))
            {
                {
                    const std::lock_guard<std::mutex> guard (owner.lock);
                    owner.latest = now;
                }
                owner.changes.fetch_add (1);
                last = std::move (now);
                first = false;
            }
            wait (intervalMs);
        }
    }

private:
    MidiDeviceWatcher& owner;
    Lister lister;
    const int intervalMs;
};

MidiDeviceWatcher::MidiDeviceWatcher (Lister lister, int intervalMs)
    : worker (std::make_unique<Worker> (*this, std::move (lister), intervalMs))
{
    worker->startThread();
}

MidiDeviceWatcher::~MidiDeviceWatcher()
{
    worker->signalThreadShouldExit();
    worker->notify();
    worker->stopThread (2000);
}

bool MidiDeviceWatcher::takeChange (juce::Array<juce::MidiDeviceInfo>& devices)
{
    const int now = changes.load();
    if (now == taken)
        return false;
    taken = now;
    const std::lock_guard<std::mutex> guard (lock);
    devices = latest;
    return true;
}
