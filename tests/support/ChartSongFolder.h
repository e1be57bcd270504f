#pragma once

#include "practice/ChartMidi.h"
#include "support/TestSongs.h"

/** A song folder for window and JACK tests: song.ini, a notes.mid groove at 120 BPM from the
    second bar (1 s in) and a song stem (a quiet sine) as long as the chart and a bar more. */
namespace chartsongfolder
{
/** Bars of kick on 1 and 3, snare on 2 and 4, hi-hat eighths; every fourth bar ends on a
    fill of toms; a section every four bars. */
inline chartmidi::Song groove (int bars)
{
    chartmidi::Song s;
    const double bar = 4.0 * chartmidi::ppq;
    const char* names[] = { "Intro", "Verso", "Estribillo", "Puente" };
    for (int b = 0; b < bars; ++b)
    {
        const double start = bar * (b + 1);
        if (b % 4 == 0)
            s.events.push_back ({ start, juce::String ("[section ") + names[(b / 4) % 4] + "]" });
        const bool fill = b % 4 == 3;
        for (int e = 0; e < 8; ++e)
        {
            const double tick = start + e * chartmidi::ppq / 2.0;
            if (e % 2 == 0)
                s.notes.push_back ({ tick, e % 4 == 0 ? 96 : 97 });
            if (fill && e >= 4)
            {
                // Yellow and blue toms: the markers turn those pads from cymbals into toms.
                const int pad = e < 6 ? 98 : 99;
                s.notes.push_back ({ tick, pad });
                s.notes.push_back ({ tick, pad == 98 ? 110 : 111, 100, 10 });
            }
            else
                s.notes.push_back ({ tick, 98 });
        }
    }
    return s;
}

/** Writes the folder, with a drums stem when asked; returns its song.ini (the library's
    entry for it). */
inline juce::File write (const juce::File& folder, const chartmidi::Song& song, double seconds, bool drumStem = false)
{
    folder.createDirectory();
    folder.getChildFile ("song.ini").replaceWithText ("[song]\nname = Prueba de partitura\nartist = Banda de pruebas\n");
    const auto midi = chartmidi::writeMidi (song);
    folder.getChildFile ("notes.mid").replaceWithData (midi.getData(), midi.getSize());
    testsongs::writeSong (folder.getChildFile ("song.wav"), 44100.0, seconds, 2,
                          [] (int, juce::int64 frame, double rate)
                          { return 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * frame / rate); });
    if (drumStem)
        testsongs::writeSong (folder.getChildFile ("drums.wav"), 44100.0, seconds, 2, testsongs::sine);
    return folder.getChildFile ("song.ini");
}
} // namespace chartsongfolder
