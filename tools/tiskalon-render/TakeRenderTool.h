#pragma once

#include "render/RenderOptions.h"

#include "midi/MidiMap.h"

/** A take recorded by the program (a MIDI file holding a take's text) given with --midi and
    no --song renders as the takes list exports it: its song from the recorded position and
    speed, the metronome as recorded. Returns false when the file is no take (the plain
    MIDI render applies); otherwise the exit status is in exitCode. */
bool renderIfTake (const RenderOptions& options, const MidiMap& map, int& exitCode);
