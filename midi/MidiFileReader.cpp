#include "midi/MidiFileReader.h"

#include <algorithm>
#include <cmath>

std::vector<TimedMessage> messagesFromMidi (const juce::MidiFile& midi, double sampleRate)
{
    std::vector<TimedMessage> messages;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            messages.push_back ({ (juce::int64) std::floor (std::max (0.0, m.getTimeStamp()) * sampleRate), m });
        }

    std::stable_sort (messages.begin(), messages.end(),
                      [] (const TimedMessage& a, const TimedMessage& b) { return a.frame < b.frame; });
    return messages;
}

std::optional<MidiPerformance> readMidiPerformance (juce::InputStream& in, double sampleRate)
{
    juce::MidiFile midi;
    if (! midi.readFrom (in, false))
        return std::nullopt;
    midi.convertTimestampTicksToSeconds();

    // A damaged tempo or delta can give times that no frame count can hold; such a file
    // is no performance (the renderer refuses long ones with their length anyway).
    constexpr double longestSeconds = 1.0e9;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
            if (const auto time = holder->message.getTimeStamp(); ! std::isfinite (time) || time > longestSeconds)
                return std::nullopt;

    MidiPerformance performance;
    performance.messages = messagesFromMidi (midi, sampleRate);
    performance.lastSeconds = std::max (0.0, midi.getLastTimestamp());
    return performance;
}
