#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace songs
{
/** Registers the decoders for backing-track songs (WAV, AIFF, FLAC, Ogg Vorbis, MP3).
    Every reader of songs (the player, the library's indexer, the waveform) takes its
    formats from here, so a change to a decoder reaches all of them at once. */
void registerSongFormats (juce::AudioFormatManager& formats);
} // namespace songs
