#include "midi/MidiInputHandler.h"

MidiInputHandler::MidiInputHandler (MidiHitRouter routerToUse, MidiInputQueues& queuesToUse,
                                    const std::atomic<int>& mappingGenerationToUse) noexcept
    : router (routerToUse), queues (queuesToUse), mappingGeneration (mappingGenerationToUse)
{
}

juce::String MidiInputHandler::formatLogLine (const juce::MidiMessage& message)
{
    auto line = juce::String (message.getTimeStamp(), 3) + " | CH " + juce::String (message.getChannel()) + " | " +
                message.getDescription();

    if (MidiHitRouter::isStrike (message))
        line << " | Nota " << message.getNoteNumber() << " | Velocity " << (int) message.getVelocity();

    return line;
}

void MidiInputHandler::handleMessage (const juce::MidiMessage& message)
{
    // Read first: a note struck before a learn change must carry the old value.
    const int generation = mappingGeneration.load();

    const bool strike = router.route (message).strike;

    auto line = formatLogLine (message);
    if (strike)
    {
        const LearnNote note { message.getChannel(), message.getNoteNumber(), (int) message.getVelocity(), generation };
        queues.append (std::move (line), &note);
    }
    else
    {
        queues.append (std::move (line), nullptr);
    }
}
