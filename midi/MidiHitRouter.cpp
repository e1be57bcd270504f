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

MidiHitRouter::Outcome MidiHitRouter::route (const juce::MidiMessage& message) noexcept
{
    Outcome outcome;

    if (message.isController() && message.getControllerNumber() == 4)
    {
        const int value = message.getControllerValue();
        pedalPosition.store (value);

        if (hiHatCC4.load())
        {
            outcome.pedalQueued = hitQueue.push ({ piece::pedalMovement, value, -1, -1 });
            outcome.dropped += outcome.pedalQueued ? 0 : 1;
        }
    }

    if (! isStrike (message))
        return outcome;

    outcome.strike = true;
    const int note = message.getNoteNumber();
    const int key = mapKey (message.getChannel(), note);
    if (key < 0 || key >= mapKeyCount)
        return outcome;

    const PieceId id = noteMap[(size_t) key].load();
    if (! piece::isValid (id))
        return outcome;

    const int pedal = (id == piece::hihat && hiHatCC4.load()) ? pedalPosition.load() : -1;
    outcome.hitQueued = hitQueue.push ({ id, std::min ((int) message.getVelocity(), 127), note, pedal });
    outcome.dropped += outcome.hitQueued ? 0 : 1;
    return outcome;
}
