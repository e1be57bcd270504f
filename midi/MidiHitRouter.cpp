#include "midi/MidiHitRouter.h"

#include <algorithm>

MidiHitRouter::MidiHitRouter (const NoteTable& noteMapToUse, std::atomic<int>& pedalPositionToUse,
                              const std::atomic<bool>& hiHatCC4ToUse, HitQueue& hitQueueToUse) noexcept
    : noteMap (noteMapToUse), pedalPosition (pedalPositionToUse), hiHatCC4 (hiHatCC4ToUse), hitQueue (hitQueueToUse)
{
}

bool MidiHitRouter::isStrike (const juce::MidiMessage& message) noexcept
{
    return message.isNoteOn (false);
}

bool MidiHitRouter::route (const juce::MidiMessage& message) noexcept
{
    if (message.isController() && message.getControllerNumber() == 4)
    {
        const int value = message.getControllerValue();
        pedalPosition.store (value);

        if (hiHatCC4.load())
            hitQueue.push ({ piece::pedalMovement, value, -1, -1 }); // dropped when full
    }

    if (! isStrike (message))
        return false;

    const int note = message.getNoteNumber();
    const int key = mapKey (message.getChannel(), note);
    if (key < 0 || key >= mapKeyCount)
        return true;

    const PieceId id = noteMap[(size_t) key].load();
    if (! piece::isValid (id))
        return true;

    const int pedal = (id == piece::hihat && hiHatCC4.load()) ? pedalPosition.load() : -1;
    hitQueue.push ({ id, std::min ((int) message.getVelocity(), 127), note, pedal }); // dropped when full
    return true;
}
