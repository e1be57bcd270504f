#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Song-folder charts written by the tests: a notes.mid with a tempo track, PART DRUMS and
    EVENTS, and a notes.chart with the same notes. */
namespace chartmidi
{
constexpr int ppq = 480;

struct Note
{
    double tick;
    int note; // a PART DRUMS note number: 96 kick ... 100 green, 110-112 tom markers
    int velocity = 100;
    double length = 60.0;
};

struct Song
{
    std::vector<std::pair<double, double>> tempos { { 0.0, 120.0 } }; // tick, BPM
    std::vector<Note> notes;
    std::vector<std::pair<double, juce::String>> events; // tick, text on the EVENTS track
    std::vector<std::pair<double, juce::String>> drumText; // tick, text on PART DRUMS

    /** Song seconds at a tick, by the tempo list. */
    double seconds (double tick) const
    {
        double s = 0.0, lastTick = 0.0, bpm = 120.0;
        for (const auto& [t, b] : tempos)
        {
            if (t > tick)
                break;
            s += (t - lastTick) / ppq * 60.0 / bpm;
            lastTick = t;
            bpm = b;
        }
        return s + (tick - lastTick) / ppq * 60.0 / bpm;
    }
};

inline juce::MemoryBlock writeMidi (const Song& song)
{
    juce::MidiMessageSequence tempo, drums, events;
    tempo.addEvent (juce::MidiMessage::textMetaEvent (3, "song"), 0.0);
    tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    for (const auto& [tick, bpm] : song.tempos)
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / bpm)), tick);
    drums.addEvent (juce::MidiMessage::textMetaEvent (3, "PART DRUMS"), 0.0);
    for (const auto& [tick, text] : song.drumText)
        drums.addEvent (juce::MidiMessage::textMetaEvent (1, text), tick);
    for (const auto& n : song.notes)
    {
        drums.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.tick);
        drums.addEvent (juce::MidiMessage::noteOff (1, n.note), n.tick + n.length);
    }
    events.addEvent (juce::MidiMessage::textMetaEvent (3, "EVENTS"), 0.0);
    for (const auto& [tick, text] : song.events)
        events.addEvent (juce::MidiMessage::textMetaEvent (1, text), tick);
    for (auto* s : { &tempo, &drums, &events })
    {
        s->sort();
        s->updateMatchedPairs();
    }
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ppq);
    file.addTrack (tempo);
    file.addTrack (drums);
    file.addTrack (events);
    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

/** Strokes as a plain MIDI file on channel 10 whose time 0 is the song's start; each at its
    song second, on a clock fine enough to place it within 0.01 ms. */
inline juce::MemoryBlock writeStrokes (const std::vector<std::pair<double, int>>& secondsAndNotes)
{
    constexpr int fine = 9600; // ticks a quarter at 120 BPM: 1 tick = 0.052 ms
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& [seconds, note] : secondsAndNotes)
    {
        const double tick = std::round (seconds * 2.0 * fine);
        track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), tick);
        track.addEvent (juce::MidiMessage::noteOff (10, note), tick + 100);
    }
    track.sort();
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (fine);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

/** The test song: two tempos (120, then 90 BPM from bar 3), cymbals, toms by marker, a 2x kick,
    two sections, and Hard, Medium and Easy notes that Expert must ignore. Each Expert note's
    piece (PieceId) is in `pieces`, in note order. */
struct TestSong
{
    Song song;
    std::vector<std::pair<double, int>> expert; // tick, PieceId, in time order
};

inline TestSong testSong()
{
    TestSong t;
    auto& s = t.song;
    s.tempos = { { 0.0, 120.0 }, { 3840.0, 90.0 } };
    s.events = { { 0.0, "[section Intro]" }, { 3840.0, "[section Verse 1]" } };
    const auto add = [&] (double tick, int note, int pieceId) {
        s.notes.push_back ({ tick, note });
        t.expert.emplace_back (tick, pieceId);
    };
    // PieceIds: crash1 0, hihat 2, ride 3, tom1 4, tom2 5, snare 6, tom3 7, kick 8
    add (0, 96, 8);
    add (0, 98, 2);
    add (480, 97, 6);
    add (960, 96, 8);
    add (960, 99, 3);
    add (1440, 97, 6);
    add (1920, 96, 8);
    add (1920, 100, 0);
    add (2400, 98, 4);
    s.notes.push_back ({ 2400, 110, 100, 10 });
    add (2880, 99, 5);
    s.notes.push_back ({ 2880, 111, 100, 10 });
    add (3360, 100, 7);
    s.notes.push_back ({ 3360, 112, 100, 10 });
    add (3840, 96, 8);
    add (4320, 97, 6);
    add (4800, 95, 8); // 2x kick
    add (5280, 97, 6);
    // Other difficulties, between the Expert notes: Expert must not see them.
    for (int note : { 84, 85, 86, 72, 73, 74, 60, 61, 62 })
        s.notes.push_back ({ 240.0 + (note % 12) * 40.0, note });
    std::stable_sort (t.expert.begin(), t.expert.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    return t;
}
} // namespace chartmidi
