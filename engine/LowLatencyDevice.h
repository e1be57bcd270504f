#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The first device a drummer gets on Windows: the lowest-latency way of playing that
    opens, instead of the framework's first device type (Windows Audio's shared mode at
    its 10 ms period) or DirectSound (58 ms). Message thread. */
namespace lowlatency
{
/** The device types tried, lowest latency first: Windows Audio's low-latency shared
    mode (its smallest engine period, Windows 10 and later), then its exclusive mode.
    DirectSound is never chosen. */
const juce::StringArray& windowsTypeOrder();

/** The smallest buffer of the list that holds at least 2.5 ms at the rate (120 frames at
    48 kHz: below that, a mode that accepts it tends to drop out under load), or the
    largest when none does; 0 for an empty list. */
int smallestSafeBuffer (const juce::Array<int>& sizes, double sampleRate);

/** Opens the first of windowsTypeOrder() that the manager has and that opens with its
    default output, at smallestSafeBuffer() (or the mode's own buffer when that one does
    not open), and says which, for the log. When none opens, the manager has again the
    device it had (Windows Audio's shared mode at the system's period, as the framework
    chose it) and the answer is empty; also when the framework opened no device at
    all. For a first start, when no device setup was stored. */
juce::String openLowestLatency (juce::AudioDeviceManager& manager);
} // namespace lowlatency
