#pragma once

#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"

/** What tests and benchmarks reach inside an engine beyond its facade: its cross-thread
    values by reference, under the engine's own names, for example
    EngineTestAccess (engine).hitQueue.push (e). Only while the test itself plays the thread
    that owns the value (the MIDI thread for the queue, the audio thread's reader for the
    meters): anything a page needs goes through EngineControl. */
struct EngineTestAccess
{
    explicit EngineTestAccess (AudioEngine& e) noexcept
        : noteMap (e.noteMap), hitQueue (e.hitQueue), deviceHitQueue (e.deviceHitQueue),
          takeRecording (e.takeRecording), takeQueue (e.takeQueue), testHit (e.testHit),
          pedalPosition (e.pedalPosition), hiHatCC4 (e.hiHatCC4), cymbalChoke (e.cymbalChoke),
          masterVolume (e.masterVolume), channels (e.channels), cymbals (e.cymbals), limiter (e.limiter),
          lastLayer (e.lastLayer), hiHatOpenPercent (e.hiHatOpenPercent), handledEvents (e.handledEvents),
          outputPeakHold (e.outputPeakHold), framesRendered (e.framesRendered), metronome (e.metronome),
          player (e.player), stats (e.stats), eventQueue (*e.events)
    {
    }

    /** A const engine's values, for reading (the references cannot say so). */
    explicit EngineTestAccess (const AudioEngine& e) noexcept : EngineTestAccess (const_cast<AudioEngine&> (e)) {}

    std::array<std::atomic<int>, mapKeyCount>& noteMap;
    HitQueue& hitQueue;
    HitQueue& deviceHitQueue;
    std::atomic<bool>& takeRecording;
    HitQueue& takeQueue;
    std::atomic<int>& testHit;
    std::atomic<int>& pedalPosition;
    std::atomic<bool>& hiHatCC4;
    std::atomic<bool>& cymbalChoke;
    std::atomic<float>& masterVolume;
    std::array<ChannelParams, piece::count>& channels;
    std::array<CymbalResponse, 2>& cymbals;
    std::atomic<bool>& limiter;
    std::array<std::atomic<int>, piece::count>& lastLayer;
    std::atomic<int>& hiHatOpenPercent;
    std::atomic<int>& handledEvents;
    std::atomic<float>& outputPeakHold;
    std::atomic<std::int64_t>& framesRendered;
    Metronome& metronome;
    BackingTrackPlayer& player;
    EngineStats& stats;
    EngineEventQueue& eventQueue;
};
