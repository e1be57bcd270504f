#include "midi/MidiInputHandler.h"

MidiInputHandler::MidiInputHandler (MidiHitRouter routerToUse, MidiInputQueues& queuesToUse,
                                    const std::atomic<int>& mappingGenerationToUse) noexcept
    : router (routerToUse), queues (queuesToUse), mappingGeneration (mappingGenerationToUse)
{
}

juce::String MidiInputHandler::formatLogLine (const juce::MidiMessage& message, PieceId piece, int zone,
                                              PadConditioner::Verdict verdict)
{
    auto line = juce::String (message.getTimeStamp(), 3) + " | CH " + juce::String (message.getChannel()) + " | " +
                message.getDescription();

    if (MidiHitRouter::isStrike (message))
    {
        line << " | Nota " << message.getNoteNumber() << " | Velocity " << (int) message.getVelocity();
        if (zone != zone::main && zone::pieceHas (piece, zone))
            line << " | " << juce::String::fromUTF8 (pieceTable[piece].displayName) << " "
                 << zone::displayName (piece, zone);
        if (verdict != PadConditioner::Verdict::keep)
            line << " | " << PadConditioner::reasonText (verdict);
    }

    return line;
}

void MidiInputHandler::handleMessage (const juce::MidiMessage& message)
{
    // Read first: a note struck before a learn change must carry the old value.
    const int generation = mappingGeneration.load();

    const auto outcome = router.route (message, 0, juce::Time::getMillisecondCounterHiRes());
    const bool dropped = outcome.verdict != PadConditioner::Verdict::keep;

    auto line = formatLogLine (message, outcome.piece, outcome.zone, outcome.verdict);
    if (outcome.strike)
    {
        const LearnNote note { message.getChannel(), message.getNoteNumber(), (int) message.getVelocity(), generation,
                               dropped };
        queues.append (std::move (line), &note);
    }
    else
    {
        queues.append (std::move (line), nullptr);
    }
}
