#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** One raw MIDI event of an audio device cycle: its bytes as the device delivered them
    and the frame inside the cycle where it happened. */
struct CycleMidiEvent
{
    const juce::uint8* data = nullptr;
    size_t size = 0;
    int frame = 0;
};

/** An audio device whose MIDI input shares the audio cycle (the program's JACK device):
    every MIDI event comes with its frame inside the block the device is rendering.
    Audio thread only, and only inside the device's own callback. */
class CycleMidiSource
{
public:
    virtual ~CycleMidiSource() = default;

    /** The events of the running cycle, in frame order. */
    virtual int getNumCycleMidiEvents() const noexcept = 0;

    /** False when there is no such event. */
    virtual bool getCycleMidiEvent (int index, CycleMidiEvent& event) const noexcept = 0;
};
