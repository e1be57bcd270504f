// tiskalon-timing: scores a recorded take (a Standard MIDI File) against its own tempo
// map with the practice page's grid and figures, and prints them as key=value lines.

#include "app/CommandLine.h"
#include "app/VersionText.h"
#include "midi/MidiMap.h"
#include "practice/TakeScoring.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
const char* usage()
{
    return "Usage: tiskalon-timing TAKE.mid [options]\n"
           "Scores the hits of a Standard MIDI File against its own tempo map (beat 1 of bar 1\n"
           "at tick 0) and prints, first, one line for all hits:\n"
           "  all hits=N mean_ms=X spread_ms=X within10=P within25=P drift_ms_per_min=X\n"
           "then one line per piece hit:\n"
           "  piece=NAME hits=N mean_ms=X spread_ms=X velocity_spread=X\n"
           "Offsets are in ms (negative = early), shares in percent.\n"
           "\n"
           "Options:\n"
           "  --grid 4|8|12|16     grid: quarters, eighths, eighth triplets, sixteenths (default 16)\n"
           "  --beats N            beats per bar, 1 to 32 (default 4)\n"
           "  --compensation MS    the player's own MIDI-plus-audio latency, taken off every offset\n"
           "  --mapping FILE       a mapping-v2.json MIDI map (default: the factory map)\n"
           "  --help               this text\n"
           "  --version            the version\n"
           "\n"
           "Exit status: 0 scored (also a file without notes), 1 the file could not be scored,\n"
           "2 a bad command line.\n";
}

bool parseNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("+-0123456789.eE"))
        return false;
    out = t.getDoubleValue();
    return std::isfinite (out);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const commandline::Utf8Console console;
    const auto args = commandline::arguments (argc, argv);

    const auto fail = [] (const juce::String& message, int code) {
        std::cerr << "tiskalon-timing: " << message << "\n";
        if (code == 2)
            std::cerr << usage();
        return code;
    };

    practice::ScoringOptions options;
    juce::File take, mapping;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--help")
        {
            std::cout << usage();
            return 0;
        }
        if (a == "--version")
        {
            std::cout << versionText ("tiskalon-timing", JUCE_APPLICATION_VERSION_STRING);
            return 0;
        }
        if (a == "--grid" || a == "--beats" || a == "--compensation" || a == "--mapping")
        {
            if (i + 1 >= args.size())
                return fail (a + " needs a value", 2);
            const auto value = args[++i];
            double n = 0.0;
            if (a == "--mapping")
            {
                mapping = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                continue;
            }
            if (! parseNumber (value, n))
                return fail (a + ": not a number: " + value, 2);
            if (a == "--grid")
            {
                const auto s = practice::subdivisionForGrid (n == std::floor (n) ? (int) n : -1);
                if (! s)
                    return fail ("--grid must be 4, 8, 12 or 16, not " + value, 2);
                options.subdivision = *s;
            }
            else if (a == "--beats")
            {
                if (n != std::floor (n) || n < 1 || n > 32)
                    return fail ("--beats must be a whole number from 1 to 32, not " + value, 2);
                options.beatsPerBar = (int) n;
            }
            else
            {
                if (std::abs (n) > 1000.0)
                    return fail ("--compensation must be within -1000 and 1000 ms, not " + value, 2);
                options.compensationMs = n;
            }
            continue;
        }
        if (a.startsWith ("--") || take != juce::File())
            return fail ("unexpected argument: " + a, 2);
        take = juce::File::getCurrentWorkingDirectory().getChildFile (a);
    }
    if (take == juce::File())
        return fail ("no take given", 2);

    if (mapping != juce::File())
    {
        auto map = midimap::readFile (mapping);
        if (! map)
            return fail ("mapping file missing or not a JSON object: " + mapping.getFullPathName(), 1);
        options.map = *map;
    }

    if (! take.existsAsFile())
        return fail ("no such file: " + take.getFullPathName(), 1);
    juce::FileInputStream in (take);
    if (! in.openedOk())
        return fail ("cannot read " + take.getFullPathName(), 1);

    const auto result = practice::scoreMidiTake (in, options);
    if (! result.ok)
        return fail (take.getFileName() + ": " + result.error, 1);

    std::cout << practice::formatScore (result.score);
    return 0;
}
