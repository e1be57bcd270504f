/*
 * Turns one engine snapshot into the two status texts and puts them into their labels. The text
 * functions only format, so they can be used without any label; show() calls both and compares
 * each result with what its label already displays.
 */
#include "ui/StatusLines.h"

#include "theme/Theme.h"

namespace statuslines
{
juce::String audioDeviceText (const EngineSnapshot& s)
{
    if (! s.deviceOpen)
        return "Sin salida de audio";

    return s.deviceType + " | " + juce::String (s.sampleRate) + " Hz | " + juce::String (s.bufferSize) + " samples";
}

juce::String statisticsText (const EngineSnapshot& s)
{
    if (! s.deviceOpen)
        return "Sin audio";

    // The time one buffer lasts: 256 samples at 48000 Hz is 256 * 1000 / 48000 = 5.33 ms. An open
    // device that reports a rate of 0 shows 0.00 instead of dividing by zero.
    const double bufferMs = s.sampleRate > 0.0 ? s.bufferSize * 1000.0 / s.sampleRate : 0.0;
    return "CPU audio: " + juce::String (s.cpuLoad, 1) + "% | Buffer: " + juce::String (bufferMs, 2) +
           " ms | Voces: " + juce::String (s.activeVoices) + "/" + juce::String (EngineControl::numVoices) +
           " | Sobrecargas: " + juce::String (s.overloadCount) + " | Picos > 0.95: " + juce::String (s.peakCount);
}

void styleStatusLabel (juce::Label& label)
{
    label.setFont (studio::monoFont (14.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
}

void show (juce::Label& audioDeviceLine, juce::Label& statisticsLine, const EngineSnapshot& s)
{
    const auto device = audioDeviceText (s);
    if (audioDeviceLine.getText() != device)
        audioDeviceLine.setText (device, juce::dontSendNotification);

    const auto statistics = statisticsText (s);
    if (statisticsLine.getText() != statistics)
        statisticsLine.setText (statistics, juce::dontSendNotification);
}
} // namespace statuslines
