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

bool MidiHitRouter::isChokeable (PieceId id) noexcept
{
    return id == piece::crash1 || id == piece::crash2 || id == piece::ride;
}

MidiHitRouter::Outcome MidiHitRouter::route (const juce::MidiMessage& message, int offset) noexcept
{
    Outcome outcome;

    // An edge grab: key pressure on the cymbal's note, looked up like a note-on, so learned
    // notes choke as well.
    if (message.isAftertouch())
    {
        const int note = message.getNoteNumber();
        const int key = mapKey (message.getChannel(), note);
        const int pressure = message.getAfterTouchValue();
        const PieceId id = key >= 0 && key < mapKeyCount ? noteMap[(size_t) key].load() : piece::none;
        if (pressure >= chokeThreshold && isChokeable (id))
        {
            HitEvent e;
            e.piece = id;
            e.velocity = pressure;
            e.note = note;
            e.choke = true;
            e.channel = message.getChannel();
            e.offset = offset;
            outcome.chokeQueued = hitQueue.push (e);
            outcome.dropped += outcome.chokeQueued ? 0 : 1;
        }
        return outcome;
    }

    if (message.isController() && message.getControllerNumber() == 4)
    {
        const int value = message.getControllerValue();
        pedalPosition.store (value);

        if (hiHatCC4.load())
        {
            HitEvent e { piece::pedalMovement, value, -1, -1 };
            e.channel = message.getChannel();
            e.offset = offset;
            outcome.pedalQueued = hitQueue.push (e);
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
    HitEvent e { id, std::min ((int) message.getVelocity(), 127), note, pedal };
    e.channel = message.getChannel();
    e.offset = offset;
    outcome.hitQueued = hitQueue.push (e);
    outcome.dropped += outcome.hitQueued ? 0 : 1;
    return outcome;
}
