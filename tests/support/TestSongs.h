#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** Song files written by the tests into a temporary folder. */
namespace testsongs
{
/** A unique folder under the system's temporary folder, deleted with the object. */
struct TempFolder
{
    TempFolder();
    ~TempFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

/** Sample value of one channel at one file frame. */
using Signal = std::function<float (int channel, juce::int64 frame, double sampleRate)>;

/** A rising ramp of 0.02 per song second on every channel: the value tells the song position. */
float ramp (int channel, juce::int64 frame, double sampleRate);

/** A 440 Hz sine at half level. */
float sine (int channel, juce::int64 frame, double sampleRate);

/** Writes a song with the framework's writer chosen by the extension of target (wav, aiff, flac, ogg;
    Ogg is always 16-bit).
    Returns false when the writer could not be created. */
bool writeSong (const juce::File& target, double sampleRate, double seconds, int channels, const Signal& signal,
                int bitsPerSample = 24);

/** Encodes wavSource to target with the system's lame. False when lame is missing or fails. */
bool encodeMp3 (const juce::File& wavSource, const juce::File& target);
} // namespace testsongs
