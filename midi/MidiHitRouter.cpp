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

MidiHitRouter::Outcome MidiHitRouter::route (const juce::MidiMessage& message, int offset, double timeMs) noexcept
{
    auto outcome = routeSounding (message, offset, timeMs < 0.0 ? message.getTimeStamp() * 1000.0 : timeMs);
    // A dropped strike never sounds and is not part of the take either.
    if (recording == nullptr || ! recording->load (std::memory_order_relaxed) || outcome.hitQueued
        || outcome.pedalQueued || outcome.chokeQueued || outcome.dropped > 0
        || outcome.verdict != PadConditioner::Verdict::keep)
        return outcome;

    // The take keeps what the module sent even where nothing sounds.
    const auto* raw = message.getRawData();
    const int size = message.getRawDataSize();
    if (size < 2 || raw[0] < 0x80 || raw[0] >= 0xf0)
        return outcome;
    HitEvent e;
    e.piece = piece::soundlessMessage;
    e.pedal = raw[0];
    e.note = raw[1] & 0x7f;
    e.velocity = size > 2 ? (raw[2] & 0x7f) : 0;
    e.channel = (raw[0] & 0x0f) + 1;
    e.offset = offset;
    if (! hitQueue.push (e))
        outcome.dropped += 1;
    return outcome;
}

MidiHitRouter::Outcome MidiHitRouter::routeSounding (const juce::MidiMessage& message, int offset,
                                                     double timeMs) noexcept
{
    Outcome outcome;

    // An edge grab: key pressure on the cymbal's note, looked up like a note-on, so learned
    // notes choke as well.
    if (message.isAftertouch())
    {
        const int note = message.getNoteNumber();
        const int key = mapKey (message.getChannel(), note);
        const int pressure = message.getAfterTouchValue();
        const PieceId id =
            key >= 0 && key < mapKeyCount ? noteentry::piece (noteMap[(size_t) key].load()) : piece::none;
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
        conditioner.pedalMoved (timeMs);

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

    const int entry = noteMap[(size_t) key].load();
    const PieceId id = noteentry::piece (entry);
    if (! piece::isValid (id))
        return outcome;
    outcome.piece = id;
    outcome.zone = noteentry::zone (entry);

    const bool open = noteentry::open (entry);
    // Note 46 opens the hi-hat on any key, as the engine plays it (the factory map's open note).
    const bool openStrike = open || (id == piece::hihat && note == 46);
    const auto verdict = conditioner.strike (id, std::min ((int) message.getVelocity(), 127), openStrike, timeMs);
    outcome.verdict = verdict.verdict;
    if (verdict.verdict != PadConditioner::Verdict::keep)
        return outcome;

    const int pedal = (id == piece::hihat && hiHatCC4.load()) ? pedalPosition.load() : -1;
    HitEvent e { id, verdict.velocity, note, pedal };
    e.channel = message.getChannel();
    e.offset = offset;
    e.zone = outcome.zone;
    e.open = open;
    outcome.velocity = verdict.velocity;
    outcome.hitQueued = hitQueue.push (e);
    outcome.dropped += outcome.hitQueued ? 0 : 1;
    return outcome;
}
