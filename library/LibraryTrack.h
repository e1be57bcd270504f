#pragma once

#include <juce_core/juce_core.h>

/** One song of the music library. The path is the song's identity: two texts that
    name the same file are two songs. */
struct LibraryTrack
{
    /** Full path of the audio file, compared exactly and case-sensitively. */
    juce::String path;

    /** Never empty for indexed songs; may be empty for songs read from the library file. */
    juce::String title;
    juce::String artist;
    juce::String album;

    /** Length in seconds. */
    double duration = 0.0;

    bool favorite = false;

    /** When the song was last made current, in milliseconds since 1970-01-01 UTC; 0 = never. */
    juce::int64 recent = 0;

    /** Names of the playlists holding this song, in the order they were added. */
    juce::StringArray members;
};
