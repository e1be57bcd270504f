#include "midi/MidiLearn.h"

#include "app/AppDataFolder.h"

namespace
{
juce::String displayName (PieceId id)
{
    return juce::String::fromUTF8 (pieceTable[piece::isValid (id) ? id : 0].displayName);
}
} // namespace

MidiLearn::MidiLearn (NoteTable& noteMapToUse) : midiMap (defaultMidiMap()), noteMap (noteMapToUse) {}

juce::String MidiLearn::promptText (PieceId target)
{
    return "Golpea: " + displayName (target);
}

juce::String MidiLearn::assignedText (PieceId id, int channel, int note)
{
    return displayName (id) + " asignado: CH " + juce::String (channel) + " nota " + juce::String (note);
}

juce::String MidiLearn::lastHitText (PieceId id, int note)
{
    return "Ultimo golpe: " + displayName (id) + " (MIDI " + juce::String (note) + ")";
}

juce::File MidiLearn::mappingFile()
{
    return appdata::appDataFile (appdata::mappingFile);
}

void MidiLearn::loadMidiMap()
{
    midiMap = defaultMidiMap();
    if (auto fromFile = midimap::readFile (mappingFile()))
        midiMap = std::move (*fromFile);
    publishMidiMap();
}

void MidiLearn::publishMidiMap() noexcept
{
    midimap::publishMidiMap (midiMap, noteMap);
}

bool MidiLearn::saveMidiMap()
{
    publishMidiMap();
    return midimap::writeFile (midiMap, mappingFile());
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
    midiMap = defaultMidiMap();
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
            result.statusText = assignedText (target, n.channel, n.note);
            setLearnActive (false);
            result.learnEnded = true;

            if (! saveMidiMap())
                result.statusText = saveFailedText;
        }

        const auto mapped = midiMap.find (key);
        if (mapped != midiMap.end() && piece::isValid (mapped->second))
        {
            lastHitTime[(size_t) mapped->second] = nowMs;
            lastHitVelocity[(size_t) mapped->second] = n.velocity;
            result.lastHitText = lastHitText (mapped->second, n.note);
        }
    }

    return result;
}
