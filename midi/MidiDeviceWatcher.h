#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <mutex>

/** Follows the MIDI input devices as they appear and vanish: a thread of its own lists them
    about once a second, and the message thread takes the new list when it changed. On Linux
    the thread asks the ALSA sequencer through a client of its own, so it never shares the
    framework's sequencer client with the message thread; the names and identifiers are the
    ones MidiInput::getAvailableDevices gives ("client-port").

    Threads: the watcher's own thread lists; takeChange on the message thread. */
class MidiDeviceWatcher
{
public:
    using Lister = std::function<juce::Array<juce::MidiDeviceInfo>()>;

    /** lister: how to list the devices (default: the system's); intervalMs between looks. */
    explicit MidiDeviceWatcher (Lister lister = {}, int intervalMs = 1000);
    ~MidiDeviceWatcher();

    /** Message thread: true, with the new list, when it differs from the last one taken. */
    bool takeChange (juce::Array<juce::MidiDeviceInfo>& devices);

private:
    class Worker;
    std::unique_ptr<Worker> worker;
    std::mutex lock; // the list between the two threads: held for a copy
    juce::Array<juce::MidiDeviceInfo> latest;
    std::atomic<int> changes { 0 };
    int taken = 0;
};
