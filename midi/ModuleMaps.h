#pragma once

#include "midi/Articulation.h"
#include "midi/MidiMap.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The note maps of the drum modules drummers plug in most, each as the module sends out of
    the box (channel 10): every zone note to its piece and zone, so rim shots, cross-sticks,
    edges and bells sound without teaching them one by one. "General MIDI" is the factory map
    and the default. Pure data. */
namespace modules
{
struct ModuleNote
{
    int note;
    PieceId piece;
    int zone = zone::main;
    bool open = false; // a hi-hat note the module sends while the pedal is open
};

struct DrumModule
{
    const char* id;          // "general-midi", "roland-td", ... (files and --module)
    const char* displayName; // what the "Módulo" choice shows
    std::vector<ModuleNote> notes;
};

/** Every module, "General MIDI" first. */
const std::vector<DrumModule>& all();

inline constexpr const char* defaultId = "general-midi";

/** The module with this id, or nullptr. */
const DrumModule* find (const juce::String& id);

/** A module's notes as a map and its articulations, on MIDI channel 10. "General MIDI"
    gives exactly the factory map, with no articulations. */
struct ModuleMap
{
    MidiMap map;
    KeyArticulations articulations;
};
ModuleMap mapOf (const DrumModule& module);
} // namespace modules
