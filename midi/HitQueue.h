#pragma once

#include "midi/SpscQueue.h"

/** One hit, hi-hat pedal movement or cymbal choke, from the MIDI thread to the audio thread. */
struct HitEvent
{
    int piece = -1;     // PieceId 0..9, -2 for a pedal movement, -3 for a soundless message (pedal = its status byte)
    int velocity = 0;   // hit: 1..127; pedal movement: controller value 0..127; choke: pressure
    int note = -1;      // hit and choke: MIDI note 0..127; pedal movement: -1
    int pedal = -1;     // hi-hat hit with CC4 on: pedal position 0..127, else -1
    bool choke = false; // a cymbal grabbed at its edge: stop the ringing voices of piece
    int channel = 0;    // MIDI channel 1..16 it came on, 0 when not from MIDI (test hits)
    int offset = 0;     // frame inside the audio block where it takes effect (0 = the block's first)
    int zone = 0;       // hit: where the pad was struck (zone::main, rim, ...); the kit's sound for it, else the piece's
    bool open = false;  // hi-hat hit: the module sent it as an open note (opens the hi-hat without a pedal position)
};

/** Hits from the MIDI thread (or a take's playback thread, or the device's own MIDI on the
    audio thread) to the audio thread: holds at most capacity - 1 = 2047 events. */
class HitQueue : public SpscQueue<HitEvent, 2048>
{
};
