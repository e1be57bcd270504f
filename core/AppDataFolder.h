#pragma once

#include <juce_core/juce_core.h>

/** The per-user folder that holds every settings file, and the names of those
    files. Writers create the folder just before their first save. */
namespace appdata
{
inline constexpr const char* mappingFile = "mapping-v2.json";
inline constexpr const char* padsFile = "pads-v1.json"; // the mapping's module, zones and pad conditioning
inline constexpr const char* kitRootsFile = "kit-roots-v83.xml";
inline constexpr const char* lastKitFile = "kit-v41.txt";
inline constexpr const char* kitsFolder = "kits";
inline constexpr const char* mixerFile = "mixer-v5.xml";
inline constexpr const char* audioFile = "audio-v4.xml";
inline constexpr const char* practiceFile = "practice.xml";
inline constexpr const char* viewModeFile = "visual-v81.txt";
inline constexpr const char* libraryFile = "music-library.xml";
inline constexpr const char* presetsFolder = "presets";
inline constexpr const char* practiceHistoryFile = "practice-history.json";
inline constexpr const char* hydrogenKitsFile = "hydrogen-kits-v1.xml"; // copies of Hydrogen kits

/** userApplicationDataDirectory / "Ombrelux" (~/.config/Ombrelux on Linux). */
juce::File AppDataFolder();

/** A file or folder directly inside AppDataFolder(). */
juce::File appDataFile (const char* name);

/** Tests point the data folder elsewhere so they never touch the user's files.
    An empty File restores the real location. Message thread only. */
void setAppDataFolderOverride (const juce::File& folder);
} // namespace appdata
