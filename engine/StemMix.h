#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace songs
{
/** A rhythm-game song folder as one song: the format of its song.ini, notes.mid or
    notes.chart, whose reader mixes the folder's audio stems (song, guitar, bass, drums, ...)
    into one stereo song, the drum stems left out while "Sin batería" holds. The stems are
    read by the formats that `registerStems` registers. */
std::unique_ptr<juce::AudioFormat> songFolderFormat (std::function<void (juce::AudioFormatManager&)> registerStems);
} // namespace songs
