#pragma once

#include "midi/MidiFileReader.h"
#include "midi/MidiHitRouter.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** Plays a take's messages back into the engine in real time, from a thread of its own:
    each message goes through the router, as the live input's do, into the engine's queue
    for takes (the live input keeps its own queue), on the millisecond it is due. */
class TakePlayback : private juce::Thread
{
public:
    explicit TakePlayback (MidiHitRouter routerIntoTakeQueue);
    ~TakePlayback() override;

    /** Starts playing the messages now (their frames at sampleRate from now). Message thread. */
    void start (MidiPerformance performance, double sampleRate);

    /** Stops and waits for the thread. Message thread. */
    void stop();

    bool isPlaying() const noexcept { return playing.load(); }

    /** Seconds since start, while playing. */
    double position() const noexcept;

    /** The length of what is played, seconds. */
    double length() const noexcept { return lengthSeconds; }

private:
    void run() override;

    MidiHitRouter router;
    MidiPerformance take;
    double rate = 48000.0;
    double lengthSeconds = 0.0;
    double startMs = 0.0;
    std::atomic<bool> playing { false };
};
