#include "engine/SongFormats.h"

namespace songs
{
void registerSongFormats (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
}
} // namespace songs
