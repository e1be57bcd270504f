#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Song files and folders that the library tests write for themselves. */
namespace songfixtures
{
/** A fresh, uniquely named folder in the temporary directory, deleted with this object. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** Writes a short tone with the framework's writer chosen by the format name
    ("wav", "flac" or "ogg"), or a silent MPEG-1 Layer III stream for "mp3" (no
    encoder needed: frames with no coded data decode to silence). The file's own
    extension may differ in case. Returns false if the file could not be written. */
bool writeSong (const juce::File& file, const juce::String& format, double seconds = 0.5, double sampleRate = 44100.0);

/** Encodes a short tone to MP3 with the lame encoder; false when lame is not
    installed or fails (callers then leave real MP3 files out). */
bool writeLameMp3 (const juce::File& file, double seconds = 0.5);

/** The same with opusenc (opus-tools), to Ogg Opus. */
bool writeOpus (const juce::File& file, double seconds = 0.5);

/** Length of a written "mp3" fixture of this many seconds, as whole frames. */
double mp3Seconds (double seconds);

/** Writes title, artist and album tags with TagLib (any of the four formats). */
bool writeTags (const juce::File& file, const juce::String& title, const juce::String& artist,
                const juce::String& album);
} // namespace songfixtures
