#pragma once

#include "practice/TimingFigures.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** One recorded event of a take, on the engine's frame clock: a MIDI message as the
    module sent it (status, data1, data2), or a metronome beat, which the take's tempo
    map is built from. Sixteen bytes, copied as is into the journal. */
struct TakeEvent
{
    enum class Kind : std::uint8_t
    {
        midi = 0, // a = status byte (0x80..0xEF), b = data 1, c = data 2
        beat = 1, // a = index in the bar (0 = downbeat), b = beats per bar, c = 1 when the click sounded; bpm
        end = 2,  // "Grabar" pressed again: the take ends here
    };

    std::int64_t frame = 0;
    Kind kind = Kind::midi;
    std::uint8_t a = 0, b = 0, c = 0;
    float bpm = 0.0f;

    static TakeEvent midiMessage (std::int64_t frame, int status, int data1, int data2) noexcept
    {
        TakeEvent e;
        e.frame = frame;
        e.kind = Kind::midi;
        e.a = (std::uint8_t) status;
        e.b = (std::uint8_t) (data1 & 0x7f);
        e.c = (std::uint8_t) (data2 & 0x7f);
        return e;
    }

    static TakeEvent metronomeBeat (std::int64_t frame, int beat, int beatsPerBar, float bpm, bool audible) noexcept
    {
        TakeEvent e;
        e.frame = frame;
        e.kind = Kind::beat;
        e.a = (std::uint8_t) juce::jlimit (0, 255, beat);
        e.b = (std::uint8_t) juce::jlimit (0, 255, beatsPerBar);
        e.c = audible ? 1 : 0;
        e.bpm = bpm;
        return e;
    }

    static TakeEvent endOfTake (std::int64_t frame) noexcept
    {
        TakeEvent e;
        e.frame = frame;
        e.kind = Kind::end;
        return e;
    }

    bool isMidi() const noexcept { return kind == Kind::midi; }
    int status() const noexcept { return a; }
    int type() const noexcept { return a & 0xf0; }
    int channel() const noexcept { return (a & 0x0f) + 1; }
};

/** What a take knows besides its events: where it was recorded from and how to play it
    again. Written at the head of the journal and, as text, into the take file. */
struct TakeInfo
{
    double sampleRate = 48000.0;
    std::int64_t startFrame = 0; // engine clock at "Grabar"
    juce::Time startTime;        // wall clock at "Grabar" (names the file)

    // The song as it was at startFrame.
    juce::String songPath;  // empty: no song loaded
    juce::String songTitle; // empty: "Sin cancion"
    double songStart = 0.0; // song seconds at startFrame
    bool songPlaying = false;
    double speed = 1.0;
    bool keepPitch = false; // "Tono fijo"

    // The metronome as it was at startFrame.
    bool metronomeOn = false;
    int bpm = 120;
    int beatsPerBar = 4;
    bool accent = true;

    /** Seconds of the take file's time at which startFrame falls: the file begins on the
        downbeat before "Grabar" when the metronome was running, so that its bars fall
        on the clicks. Set by the take file writer. */
    double fileStart = 0.0;

    /** The take's figures as the journal's exact times gave them (the page's own), and the
        scoring they were made with (practice::scoringKey). The file's ticks alone are a
        quarter of a millisecond coarser; a take without them is scored from its ticks. */
    struct Timing
    {
        juce::String scoredWith;
        practice::TimingFigures all; // its per-position parts are left empty
    };
    std::optional<Timing> timing;

    /** The drum chart's score of a take recorded while the practice page scored the song's
        chart: the song folder's entry, the difficulty ("expert", "hard", "medium", "easy")
        and the page's figures at the take's end, kept exactly. The list shows them instead of
        the click's figures. */
    struct ChartScore
    {
        juce::String song;       // the song folder's library entry path
        juce::String difficulty; // chart::difficultyName
        int notes = 0, hit = 0, missed = 0, extra = 0;
        double meanMs = 0.0, spreadMs = 0.0;
        bool operator== (const ChartScore& o) const noexcept
        {
            return song == o.song && difficulty == o.difficulty && notes == o.notes && hit == o.hit
                   && missed == o.missed && extra == o.extra && meanMs == o.meanMs && spreadMs == o.spreadMs;
        }
    };
    std::optional<ChartScore> chart;

    /** The text stored in the take file and the journal: one "key=value" a line. */
    juce::String toText() const;

    /** Reads toText()'s form; unknown keys are skipped, bad numbers keep their defaults.
        False when the text is not a take's. */
    bool fromText (const juce::String& text);

    /** The text from bytes read from a file: empty when they are not valid UTF-8 (the
        framework's string would read past the end of a broken sequence). */
    static juce::String textFromBytes (const void* data, int size);

    /** The first line of every take's text. */
    static constexpr const char* textTag = "Tiskalon Studio toma 1";
};
