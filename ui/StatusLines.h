#pragma once

#include "engine/EngineControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The two lines of the page's status strip, the audio device line and the engine
    statistics line: their texts from one tick's snapshot, and their look. */
namespace statuslines
{
/** "JACK | 48000 Hz | 256 samples", or "Sin salida de audio" with no open device. */
juce::String audioDeviceText (const EngineSnapshot& s);

/** "CPU audio: 3.2% | Buffer: 5.33 ms | Voces: 4/96 | Sobrecargas: 0 | Picos > 0.95: 0",
    or "Sin audio" with no open device. */
juce::String statisticsText (const EngineSnapshot& s);

/** The shared look of the status lines: monospaced 14 in the dim text colour. */
void styleStatusLabel (juce::Label& label);

/** Writes both lines from the snapshot (only when a text changed, so an idle page repaints nothing). */
void show (juce::Label& audioDeviceLine, juce::Label& statisticsLine, const EngineSnapshot& s);
} // namespace statuslines
