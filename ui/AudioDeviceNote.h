#pragma once

#include <juce_core/juce_core.h>

/** The texts under the audio window's device selector: which driver plays with the
    least latency here (and, on Windows, why there is no ASIO), the latency of the
    whole output path as the device reports it, and why a choice did not open. */
namespace audiodevicenote
{
/** Which driver to choose for the least latency on this platform, in Spanish. */
juce::String driverAdvice();

/** "Latencia de salida: 12.7 ms (búfer 10.0 ms + 2.7 ms del dispositivo)": the output
    latency the device reports, which takes in the buffer (never less than it). */
juce::String latencyText (double sampleRate, int bufferSize, int reportedOutputLatency);

/** Why a device did not open, from the driver's own message (its known messages in
    Spanish) or, without one, what is known: it is not offered in that mode. */
juce::String failureReason (const juce::String& driverMessage);
} // namespace audiodevicenote
