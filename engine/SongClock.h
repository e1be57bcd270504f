#pragma once

#include "engine/EngineEvents.h"

#include <cstdint>

/** Song time of engine frames, from the engine's songClock events: the last event says where
    the song was on which frame and how fast it ran, so any later frame (a hit's) maps to the
    song second that was playing when it sounded, exact to the frame across loop jumps, seeks
    and speed changes. Message thread; fed in event order. */
class SongClock
{
public:
    explicit SongClock (double engineSampleRate = 48000.0) noexcept : sampleRate (engineSampleRate) {}

    /** The engine's rate; a device restart changes it (and restarts the frame count). */
    void setSampleRate (double rate) noexcept
    {
        if (rate > 0.0)
            sampleRate = rate;
    }

    /** Takes a songClock event; other kinds are ignored. */
    void take (const EngineEvent& e) noexcept
    {
        if (e.kind != EngineEvent::Kind::songClock)
            return;
        frame = e.frame;
        songSeconds = e.songSeconds;
        speed = e.speed;
        known = true;
    }

    /** Forgets the song's run, as after a device restart. */
    void reset() noexcept { known = false; }

    bool isKnown() const noexcept { return known; }
    bool isPlaying() const noexcept { return known && speed > 0.0; }
    double getSpeed() const noexcept { return known ? speed : 0.0; }

    /** Song seconds at engine frame f (a frame before the last change extrapolates back). */
    double songTimeOf (std::int64_t f) const noexcept
    {
        return songSeconds + (double) (f - frame) / sampleRate * speed;
    }

private:
    double sampleRate;
    std::int64_t frame = 0;
    double songSeconds = 0.0;
    double speed = 0.0;
    bool known = false;
};
