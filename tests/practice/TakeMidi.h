#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** Takes written as Standard MIDI Files with hits at chosen times, for the timing tests. */
namespace takemidi
{
/** Fine enough that placing a hit on a tick moves it by under 0.03 ms. */
constexpr int ticksPerQuarter = 9600;

struct Hit
{
    double beat;     // where it belongs, in quarter notes from tick 0
    double offsetMs; // how far from there it was played
    int note;        // on channel 10
    int velocity = 100;
};

/** One tempo from tick 0, or a change to bpm2 at beat changeBeat (0 = none). */
struct Tempo
{
    double bpm = 120.0;
    double changeBeat = 0.0, bpm2 = 120.0;

    double secondsAt (double beat) const
    {
        if (changeBeat <= 0.0 || beat <= changeBeat)
            return beat * 60.0 / bpm;
        return changeBeat * 60.0 / bpm + (beat - changeBeat) * 60.0 / bpm2;
    }
    double beatAt (double seconds) const
    {
        const double change = changeBeat * 60.0 / bpm;
        if (changeBeat <= 0.0 || seconds <= change)
            return seconds * bpm / 60.0;
        return changeBeat + (seconds - change) * bpm2 / 60.0;
    }
};

inline juce::MemoryBlock write (const std::vector<Hit>& hits, const Tempo& tempo = {})
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / tempo.bpm)), 0.0);
    if (tempo.changeBeat > 0.0)
        track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / tempo.bpm2)),
                        tempo.changeBeat * ticksPerQuarter);
    for (const auto& h : hits)
    {
        const double beat = tempo.beatAt (tempo.secondsAt (h.beat) + h.offsetMs / 1000.0);
        const double tick = std::round (beat * ticksPerQuarter);
        track.addEvent (juce::MidiMessage::noteOn (10, h.note, (juce::uint8) h.velocity), tick);
        track.addEvent (juce::MidiMessage::noteOff (10, h.note), tick + 100);
    }
    track.sort();
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    file.writeTo (out);
    out.flush();
    return data;
}

/** n offsets with exactly the given mean and (sample) standard deviation, from a seeded
    random draw: a test's expectation is then the nominal figure, not a draw's. */
inline std::vector<double> jitter (int n, double mean, double spread, int seed)
{
    juce::Random random (seed);
    std::vector<double> v ((size_t) n);
    double sum = 0.0;
    for (auto& x : v)
        sum += (x = random.nextDouble() * 2.0 - 1.0);
    double ss = 0.0;
    for (auto& x : v)
    {
        x -= sum / n;
        ss += x * x;
    }
    const double sd = std::sqrt (ss / (n - 1));
    for (auto& x : v)
        x = mean + (spread > 0.0 ? x / sd * spread : 0.0);
    return v;
}
} // namespace takemidi
