#include "engine/SongFormats.h"

#include "engine/Mp3Format.h"

namespace songs
{
void registerSongFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    // The framework's own MP3 decoder writes out of bounds on damaged files; it is not
    // built into the program at all.
    formats.registerFormat (new Mp3Format(), false);
}
} // namespace songs
