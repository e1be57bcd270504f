#include "midi/MidiLearn.h"

#include "core/AppDataFolder.h"
#include "midi/ModuleMaps.h"

namespace
{
juce::String displayName (PieceId id)
{
    return juce::String::fromUTF8 (pieceTable[piece::isValid (id) ? id : 0].displayName);
}
} // namespace

MidiLearn::MidiLearn (NoteTable& noteMapToUse, PadParameters* padParametersToUse)
    : midiMap (defaultMidiMap()), noteMap (noteMapToUse), padParameters (padParametersToUse)
{
}

juce::String MidiLearn::promptText (PieceId target)
{
    return "Golpea: " + displayName (target);
}

juce::String MidiLearn::assignedText (PieceId id, int channel, int note)
{
    return displayName (id) + " asignado: CH " + juce::String (channel) + " nota " + juce::String (note);
}

juce::String MidiLearn::lastHitText (PieceId id, int note, int zone)
{
    auto name = displayName (id);
    if (zone != zone::main && zone::pieceHas (id, zone))
        name << " " << zone::displayName (id, zone);
    return "Ultimo golpe: " + name + " (MIDI " + juce::String (note) + ")";
}

juce::File MidiLearn::mappingFile()
{
    return appdata::appDataFile (appdata::mappingFile);
}

juce::File MidiLearn::padsFile()
{
    return appdata::appDataFile (appdata::padsFile);
}

void MidiLearn::loadMidiMap()
{
    midiMap = defaultMidiMap();
    articulations.clear();
    moduleId = modules::defaultId;
    padConditioning = {};
    midiInputs.clear();

    const auto fromFile = midimap::readFile (mappingFile());
    if (fromFile)
        midiMap = *fromFile;
    if (auto pads = padsfile::readFile (padsFile()))
    {
        if (modules::find (pads->module) != nullptr)
            moduleId = pads->module;
        // Zones only for keys the map has: an older version may have rewritten the map alone.
        for (const auto& [key, a] : pads->articulations)
            if (midiMap.count (key) != 0)
                articulations[key] = a;
        padConditioning = pads->pads;
        midiInputs = pads->inputs;
    }
    else if (! fromFile)
    {
        // Neither file: the default module's map as it is.
        articulations = modules::mapOf (*modules::find (moduleId)).articulations;
    }
    publishMidiMap();
}

void MidiLearn::publishMidiMap() noexcept
{
    midimap::publishMidiMap (midiMap, articulations, noteMap);
    if (padParameters != nullptr)
        padParameters->publish (padConditioning);
}

bool MidiLearn::saveMidiMap()
{
    publishMidiMap();
    const bool mapSaved = midimap::writeFile (midiMap, mappingFile());
    return savePadsFile() && mapSaved;
}

bool MidiLearn::savePadsFile()
{
    return padsfile::writeFile ({ moduleId, articulations, padConditioning, midiInputs }, padsFile());
}

bool MidiLearn::chooseModule (const juce::String& id)
{
    const auto* module = modules::find (id);
    if (module == nullptr)
        return false;
    moduleId = module->id;
    auto m = modules::mapOf (*module);
    midiMap = std::move (m.map);
    articulations = std::move (m.articulations);
    setLearnActive (false);
    return saveMidiMap();
}

bool MidiLearn::setPadConditioning (const PadConditioning& conditioning)
{
    padConditioning = conditioning;
    padConditioning.clamp();
    return saveMidiMap();
}

std::pair<PieceId, int> MidiLearn::targetOf (int key) const
{
    const auto mapped = midiMap.find (key);
    if (mapped == midiMap.end() || ! piece::isValid (mapped->second))
        return { piece::none, zone::main };
    const auto a = articulations.find (key);
    const int z = a != articulations.end() && zone::pieceHas (mapped->second, a->second.zone) ? a->second.zone : zone::main;
    return { mapped->second, z };
}

void MidiLearn::setLearnActive (bool active)
{
    learnActive = active;
    ++mappingGeneration;
}

bool MidiLearn::selectedPieceChanged()
{
    if (! learnActive)
        return false;
    ++mappingGeneration;
    return true;
}

bool MidiLearn::restoreFactoryMap()
{
    const auto* module = modules::find (moduleId);
    auto m = modules::mapOf (module != nullptr ? *module : modules::all().front());
    midiMap = std::move (m.map);
    articulations = std::move (m.articulations);
    setLearnActive (false);
    return saveMidiMap();
}

MidiLearn::TickResult MidiLearn::takeLearnNotes (const std::vector<LearnNote>& notes, PieceId target, double nowMs,
                                                 std::array<double, piece::count>& lastHitTime,
                                                 std::array<int, piece::count>& lastHitVelocity)
{
    TickResult result;

    for (const auto& n : notes)
    {
        const int key = mapKey (n.channel, n.note);

        // Velocity 1 is what many modules send for crosstalk and pad release noise.
        if (learnActive && n.generation == mappingGeneration.load() && n.velocity >= 2 && key >= 0 &&
            key < mapKeyCount && piece::isValid (target))
        {
            midiMap[key] = target;
            articulations.erase (key); // a learned key plays its piece's main zone
            result.statusText = assignedText (target, n.channel, n.note);
            setLearnActive (false);
            result.learnEnded = true;

            if (! saveMidiMap())
                result.statusText = saveFailedText;
        }

        // A strike the pad conditioning dropped never sounded: it does not light its piece.
        if (const auto [id, z] = targetOf (key); piece::isValid (id) && ! n.dropped)
        {
            lastHitTime[(size_t) id] = nowMs;
            lastHitVelocity[(size_t) id] = n.velocity;
            result.lastHitText = lastHitText (id, n.note, z);
        }
    }

    return result;
}
