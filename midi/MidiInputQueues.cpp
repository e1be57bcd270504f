#include "midi/MidiInputQueues.h"

void MidiInputQueues::append (juce::String line, const LearnNote* learnNote)
{
    const std::lock_guard<std::mutex> lock (midiLogLock);

    if (midiLogLines.size() < capacity)
        midiLogLines.push_back (std::move (line));

    if (learnNote != nullptr && learnNotes.size() < capacity)
        learnNotes.push_back (*learnNote);
}

void MidiInputQueues::takeAll (std::vector<juce::String>& lines, std::vector<LearnNote>& notes)
{
    // The swap hands over whatever the caller passed in; start from empty queues
    // so that nothing old is queued again.
    lines.clear();
    notes.clear();

    const std::lock_guard<std::mutex> lock (midiLogLock);
    midiLogLines.swap (lines);
    learnNotes.swap (notes);
}

void MidiInputQueues::clear()
{
    std::vector<juce::String> lines;
    std::vector<LearnNote> notes;
    takeAll (lines, notes);
}
