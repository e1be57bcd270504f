// tiskalon-timing: scores a recorded take (a Standard MIDI File) against its own tempo
// map with the practice page's grid and figures, and prints them as key=value lines.

#include "core/CommandLine.h"
#include "core/VersionText.h"
#include "engine/SongFolder.h"
#include "midi/MidiMap.h"
#include "practice/TakeScoring.h"
#include "practice/chart/ChartTake.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
const char* usage()
{
    return "Usage: tiskalon-timing TAKE.mid [options]\n"
           "       tiskalon-timing --chart notes.mid|notes.chart|SONG_FOLDER TAKE.mid [options]\n"
           "Scores the hits of a Standard MIDI File against its own tempo map (beat 1 of bar 1\n"
           "at tick 0) and prints, first, one line for all hits:\n"
           "  all hits=N mean_ms=X spread_ms=X within10=P within25=P drift_ms_per_min=X\n"
           "then one line per piece hit:\n"
           "  piece=NAME hits=N mean_ms=X spread_ms=X velocity_spread=X\n"
           "Offsets are in ms (negative = early), shares in percent.\n"
           "\n"
           "With --chart, the take's strokes are scored against the song's drum chart instead\n"
           "(the take's time 0 is the song's start, as a take recorded with the song keeps it):\n"
           "  chart_notes=N hit=N missed=N extra=N mean_ms=X spread_ms=X\n"
           "  piece=NAME notes=N hit=N missed=N extra=N mean_ms=X\n"
           "A song.ini beside the chart gives its delay and drum layout.\n"
           "\n"
           "Options:\n"
           "  --grid 4|8|12|16     grid: quarters, eighths, eighth triplets, sixteenths (default 16)\n"
           "  --beats N            beats per bar, 1 to 32 (default 4)\n"
           "  --compensation MS    the player's own MIDI-plus-audio latency, taken off every offset\n"
           "  --mapping FILE       a mapping-v2.json MIDI map (default: the factory map)\n"
           "  --chart FILE         score against a drum chart (notes.mid, notes.chart or its folder)\n"
           "  --difficulty NAME    expert, hard, medium or easy (default expert)\n"
           "  --window MS          a stroke this close to a note plays it, 5 to 500 (default 70)\n"
           "  --perfect MS         \"perfecto\" within this, up to the window (default 25)\n"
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
template <typename Fail>
int scoreAgainstChart (const juce::File& path, juce::InputStream& takeStream, const MidiMap& map,
                       chart::Difficulty difficulty, chart::ChartScoringOptions options, Fail fail)
{
    if (options.perfectMs > options.windowMs)
        return fail ("--perfect must not exceed the window", 2);

    juce::File chartFile = path;
    chart::ChartFlags flags;
    if (path.isDirectory())
    {
        const auto folder = songfolder::readSongFolder (path);
        if (! folder || folder->chartFile == juce::File())
            return fail ("no notes.mid or notes.chart in " + path.getFullPathName(), 1);
        chartFile = folder->chartFile;
        flags = chart::chartFlags (folder->ini);
    }
    else if (const auto ini = songfolder::readSongIniFile (path.getSiblingFile ("song.ini")))
        flags = chart::chartFlags (*ini);

    const auto read = chart::readChartFile (chartFile, difficulty, flags);
    if (! read.chart)
        return fail (chartFile.getFileName() + ": " + read.error, 1);

    if (takeStream.getTotalLength() > practice::maxTakeFileBytes)
        return fail ("file too large for a take", 1);
    const auto take = readTakeFile (takeStream);
    if (! take)
        return fail ("the take is not a Standard MIDI File", 1);

    const auto scorer = chart::scoreStrokes (*read.chart, chart::strokesFromTake (*take, map), options);
    const auto ms = [] (double v) { return juce::String (std::abs (v) < 0.05 ? 0.0 : v, 1); };
    const auto all = scorer.figures();
    std::cout << "chart_notes=" << all.notes << " hit=" << all.hit << " missed=" << all.missed << " extra=" << all.extra
              << " mean_ms=" << ms (all.meanMs) << " spread_ms=" << ms (all.spreadMs) << "\n";
    for (PieceId p = 0; p < piece::count; ++p)
    {
        const auto f = scorer.pieceFigures (p);
        if (f.notes == 0 && f.extra == 0)
            continue;
        std::cout << "piece=" << pieceInternalName (p) << " notes=" << f.notes << " hit=" << f.hit
                  << " missed=" << f.missed << " extra=" << f.extra << " mean_ms=" << ms (f.meanMs) << "\n";
    }
    return 0;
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
    chart::ChartScoringOptions chartOptions;
    auto difficulty = chart::Difficulty::expert;
    juce::File take, mapping, chartPath;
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
        if (a == "--grid" || a == "--beats" || a == "--compensation" || a == "--mapping" || a == "--chart"
            || a == "--difficulty" || a == "--window" || a == "--perfect")
        {
            if (i + 1 >= args.size())
                return fail (a + " needs a value", 2);
            const auto value = args[++i];
            double n = 0.0;
            if (a == "--mapping" || a == "--chart")
            {
                (a == "--mapping" ? mapping : chartPath) = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                continue;
            }
            if (a == "--difficulty")
            {
                const auto d = chart::difficultyFromName (value);
                if (! d)
                    return fail ("--difficulty must be expert, hard, medium or easy, not " + value, 2);
                difficulty = *d;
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
            else if (a == "--window")
            {
                if (n < 5.0 || n > 500.0)
                    return fail ("--window must be within 5 and 500 ms, not " + value, 2);
                chartOptions.windowMs = n;
            }
            else if (a == "--perfect")
            {
                if (n < 0.0 || n > 500.0)
                    return fail ("--perfect must be within 0 and 500 ms, not " + value, 2);
                chartOptions.perfectMs = n;
            }
            else
            {
                if (std::abs (n) > 1000.0)
                    return fail ("--compensation must be within -1000 and 1000 ms, not " + value, 2);
                options.compensationMs = n;
                chartOptions.compensationMs = n;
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

    if (chartPath != juce::File())
        return scoreAgainstChart (chartPath, in, options.map, difficulty, chartOptions, fail);

    const auto result = practice::scoreMidiTake (in, options);
    if (! result.ok)
        return fail (take.getFileName() + ": " + result.error, 1);

    std::cout << practice::formatScore (result.score);
    return 0;
}
