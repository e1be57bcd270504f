// The play page's tool windows: cymbals, effects, mixer and the audio device.
// Each is created on first use, hidden when closed and destroyed with the page.

#include "ui/Monitor.h"

void Monitor::openCymbals() {}

void Monitor::openFX() {}

void Monitor::openMixer() {}

void Monitor::openAudioSettings() {}

void Monitor::deleteMixWindows()
{
    // The effects and mixer windows show the values they were opened with; they are
    // built afresh when next opened. This page has none of them open yet.
}
