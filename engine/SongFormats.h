#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace songs
{
/** Registers the decoders for backing-track songs (WAV, AIFF, FLAC, Ogg Vorbis, MP3, Opus, and a
    rhythm-game song folder through its song.ini, notes.mid or notes.chart: its stems mixed).
    Every reader of songs (the player, the library's indexer, the waveform) takes its
    formats from here, so a change to a decoder reaches all of them at once. Their
    readers give finite samples only: a NaN or infinity stored in a float file is read
    as silence. */
void registerSongFormats (juce::AudioFormatManager& formats);

/** The framework's WAV (or AIFF) format behind the header check below: a reader for a
    header it would hang or divide by zero on is never handed out. Kits and songs both
    read WAV through it. */
std::unique_ptr<juce::AudioFormat> guardedWavFormat();
std::unique_ptr<juce::AudioFormat> guardedAiffFormat();

/** True for a PCM header the framework's WAV and AIFF readers can decode: 8, 16, 24 or
    32 bits, one to 256 channels (no song or kit has more; every reader of ours promises
    that bound), a frame no wider than the reader's 5760-byte buffer (a damaged header
    claiming thousands of channels made it loop forever) and a positive, finite rate. */
bool isDecodablePcmHeader (const juce::AudioFormatReader& reader);
} // namespace songs
