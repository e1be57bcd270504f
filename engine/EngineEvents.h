#pragma once

#include "midi/SpscQueue.h"

#include <atomic>
#include <cstdint>

/** What the audio thread tells the pages happened, on the engine's own clock.

    The clock counts frames rendered since the engine was prepared (a device start or an
    offline render); an event's frame is the frame on which it took effect, so a hit's
    frame is the first frame of its sound, and two events' distance in frames is exact
    whatever the block size. */
struct EngineEvent
{
    enum class Kind : std::uint8_t
    {
        hit,         // a voice started for piece (a real or test hit)
        pedal,       // a hi-hat pedal movement: value = controller 4 value
        choke,       // a cymbal grabbed at its edge: value = key pressure
        beat,        // a metronome beat (clicking or not): beat, beatsPerBar, bpm, audible
        countInStep, // one second of the count-in: beat = seconds left (0 = the song starts)
        message,     // a MIDI message that sounded nothing, reported while a take records:
                     // velocity = status byte, note = data 1, value = data 2, channel
        songClock,   // where the song is on the engine clock: at frame the song plays songSeconds,
                     // advancing speed song seconds per second (0 = stopped). Sent when the song
                     // starts, jumps (loop, seek), changes speed and stops; in between a frame f
                     // is at songSeconds + (f - frame) / sampleRate * speed.
    };

    Kind kind = Kind::hit;
    std::int64_t frame = 0; // engine clock
    int piece = -1;         // hit, choke: PieceId
    int velocity = 0;       // hit: 1..127
    int note = -1;          // hit, choke: MIDI note, -1 for a test hit
    int zone = 0;           // hit: where the pad was struck (zone::main, rim, ...)
    int channel = 0;        // hit, pedal, choke: MIDI channel 1..16, 0 for a test hit
    int value = 0;          // pedal: controller value; choke: pressure
    int beat = 0;           // beat: index in the bar, 0 = first; countInStep: seconds left
    int beatsPerBar = 0;    // beat
    float bpm = 0.0f;       // beat: the tempo the beat was placed with
    bool audible = false;   // beat: the click sounded
    double songSeconds = 0.0; // songClock
    double speed = 0.0;       // songClock: song seconds per second, 0 = not playing
};

/** Engine events from the audio thread to one consumer on the message thread. When it is
    full the event is dropped and counted, so a consumer that stalls loses events instead of
    making the audio thread wait. */
class EngineEventQueue : public SpscQueue<EngineEvent, 16384>
{
public:
    /** Audio thread. False (and the event counted as dropped) when full. */
    bool push (const EngineEvent& e) noexcept
    {
        if (SpscQueue::push (e))
            return true;
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    /** Events lost because the queue was full, since construction. */
    int droppedCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    std::atomic<int> dropped { 0 };
};
