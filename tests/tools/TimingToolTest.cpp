#include "core/PieceModel.h"
#include "practice/ChartMidi.h"
#include "practice/TakeMidi.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>

// tiskalon-timing run as a user would, on takes written by the test.
namespace
{
juce::File timingTool()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("tools")
       #if JUCE_WINDOWS
        .getChildFile ("tiskalon-timing.exe");
       #else
        .getChildFile ("tiskalon-timing");
       #endif
}

struct TimingTempFolder
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tiskalon-timing-test-" + juce::Uuid().toString(), "", false);
    TimingTempFolder() { dir.createDirectory(); }
    ~TimingTempFolder() { dir.deleteRecursively(); }
};

struct TimingRun
{
    int exitCode = -1;
    juce::String out, err;
    /** "all" and each piece name -> its key=value figures. */
    std::map<juce::String, std::map<juce::String, double>> lines;

    double at (const char* line, const char* key) const
    {
        const auto l = lines.find (line);
        if (l == lines.end())
            return -12345.0;
        const auto k = l->second.find (key);
        return k == l->second.end() ? -12345.0 : k->second;
    }
};

TimingRun runTimingTool (const juce::StringArray& flags)
{
    TimingRun run;
    juce::StringArray command { timingTool().getFullPathName() };
    command.addArray (flags);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.out = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    for (const auto& line : juce::StringArray::fromLines (run.out))
    {
        auto words = juce::StringArray::fromTokens (line, " ", "");
        if (words.isEmpty())
            continue;
        juce::String name = words[0].startsWith ("piece=") ? words[0].fromFirstOccurrenceOf ("=", false, false)
                                                           : words[0].upToFirstOccurrenceOf ("=", false, false);
        for (const auto& w : words)
            if (w.containsChar ('='))
                run.lines[name][w.upToFirstOccurrenceOf ("=", false, false)] = w.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
    }
    return run;
}

juce::File writeTake (const TimingTempFolder& t, const char* name, const juce::MemoryBlock& data)
{
    const auto f = t.dir.getChildFile (name);
    f.replaceWithData (data.getData(), data.getSize());
    return f;
}

/** Eight bars at the tempo: kick on 1 and 3 early by 8 ms, snare on 2 and 4 late by 12 ms,
    hi-hat eighths around the grid with a 5 ms spread. */
std::vector<takemidi::Hit> grooveTake (int bars)
{
    const int beats = bars * 4;
    const auto kick = takemidi::jitter (beats / 2, -8.0, 2.0, 1);
    const auto snare = takemidi::jitter (beats / 2, 12.0, 3.0, 2);
    const auto hats = takemidi::jitter (beats * 2, 0.0, 5.0, 3);
    std::vector<takemidi::Hit> hits;
    // The first bar is a count-in: a hit ahead of tick 0 could not be written.
    for (int b = 0; b < beats; ++b)
    {
        const double beat = 4.0 + b;
        hits.push_back ({ beat, b % 2 == 0 ? kick[(size_t) b / 2] : snare[(size_t) b / 2], b % 2 == 0 ? 36 : 38,
                          b % 2 == 0 ? 110 : 90 + (b % 4) * 5 });
        hits.push_back ({ beat, hats[(size_t) b * 2], 42, 80 });
        hits.push_back ({ beat + 0.5, hats[(size_t) b * 2 + 1], 42, 60 });
    }
    return hits;
}
} // namespace

TEST (TimingTool, FindsEachPiecesOffsetAndSpreadAtSteadyAndChangingTempos)
{
    ASSERT_TRUE (timingTool().existsAsFile()) << "not built: " << timingTool().getFullPathName();
    TimingTempFolder temp;

    struct Case
    {
        const char* name;
        takemidi::Tempo tempo;
        const char* grid;
    } cases[] = {
        { "steady-120.mid", { 120.0 }, "16" },
        { "steady-75-eighths.mid", { 75.0 }, "8" },
        // The take speeds up from 100 to 140 BPM in the middle: its tempo map says so.
        { "change.mid", { 100.0, 20.0, 140.0 }, "16" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeTake (temp, c.name, takemidi::write (grooveTake (8), c.tempo));
        const auto run = runTimingTool ({ file.getFullPathName(), "--grid", c.grid });
        ASSERT_EQ (run.exitCode, 0) << run.out;

        EXPECT_EQ (run.at ("all", "hits"), 8 * 4 * 3);
        EXPECT_EQ (run.at ("kick", "hits"), 16);
        EXPECT_NEAR (run.at ("kick", "mean_ms"), -8.0, 0.5);
        EXPECT_NEAR (run.at ("kick", "spread_ms"), 2.0, 0.2);
        EXPECT_NEAR (run.at ("snare", "mean_ms"), 12.0, 0.5);
        EXPECT_NEAR (run.at ("snare", "spread_ms"), 3.0, 0.3);
        EXPECT_NEAR (run.at ("hihat", "mean_ms"), 0.0, 0.5);
        EXPECT_NEAR (run.at ("hihat", "spread_ms"), 5.0, 0.5);
        EXPECT_NEAR (run.at ("hihat", "velocity_spread"), 10.0 * std::sqrt (64.0 / 63.0), 0.1);
        // Each line in its order: all first, then the pieces by their place in the kit.
        EXPECT_TRUE (run.out.startsWith ("all hits="));
        EXPECT_LT (run.out.indexOf ("piece=hihat"), run.out.indexOf ("piece=snare"));
        EXPECT_LT (run.out.indexOf ("piece=snare"), run.out.indexOf ("piece=kick"));
    }
}

TEST (TimingTool, MeasuresTheDriftOfATakeThatSlowsDown)
{
    TimingTempFolder temp;
    // Four minutes of quarter notes at 100 BPM, each later than the last: 10 ms more a minute.
    std::vector<takemidi::Hit> hits;
    for (int b = 4; b < 404; ++b)
    {
        const double seconds = b * 0.6;
        hits.push_back ({ (double) b, 10.0 * seconds / 60.0 + (b % 3 - 1) * 2.0, 38 });
    }
    const auto run = runTimingTool ({ writeTake (temp, "drift.mid", takemidi::write (hits, { 100.0 })).getFullPathName(),
                                "--grid", "4" });
    ASSERT_EQ (run.exitCode, 0) << run.out;
    EXPECT_NEAR (run.at ("all", "drift_ms_per_min"), 10.0, 1.0);

    // A steady take has no drift.
    for (auto& h : hits)
        h.offsetMs = ((int) h.beat % 3 - 1) * 2.0;
    const auto steady = runTimingTool ({ writeTake (temp, "steady.mid", takemidi::write (hits, { 100.0 })).getFullPathName() });
    EXPECT_NEAR (steady.at ("all", "drift_ms_per_min"), 0.0, 1.0);
}

TEST (TimingTool, GridCompensationAndShares)
{
    TimingTempFolder temp;
    // Eighth-note triplets played exactly: on the grid of 12, and mostly off the grid of 8.
    std::vector<takemidi::Hit> hits;
    for (int i = 0; i < 48; ++i)
        hits.push_back ({ 4.0 + i / 3.0, 0.0, 42 });
    const auto file = writeTake (temp, "triplets.mid", takemidi::write (hits, { 120.0 })).getFullPathName();

    const auto twelve = runTimingTool ({ file, "--grid", "12" });
    EXPECT_NEAR (twelve.at ("all", "spread_ms"), 0.0, 0.1);
    EXPECT_EQ (twelve.at ("all", "within10"), 100.0);
    const auto eight = runTimingTool ({ file, "--grid", "8" });
    EXPECT_NEAR (eight.at ("all", "within10"), 100.0 / 3.0, 0.1); // only the beats themselves
    EXPECT_NEAR (eight.at ("all", "within25"), 100.0 / 3.0, 0.1); // the others are 83 ms off

    // A drummer whose set-up is 20 ms late is on time once that is taken off.
    for (auto& h : hits)
        h.offsetMs = 20.0;
    const auto late = writeTake (temp, "late.mid", takemidi::write (hits, { 120.0 })).getFullPathName();
    EXPECT_NEAR (runTimingTool ({ late, "--grid", "12" }).at ("all", "mean_ms"), 20.0, 0.1);
    EXPECT_NEAR (runTimingTool ({ late, "--grid", "12", "--compensation", "20" }).at ("all", "mean_ms"), 0.0, 0.1);
    const auto early = runTimingTool ({ late, "--grid", "12", "--compensation", "-4.5" });
    EXPECT_NEAR (early.at ("all", "mean_ms"), 24.5, 0.1);
    EXPECT_EQ (early.at ("all", "within25"), 100.0);
    EXPECT_EQ (early.at ("all", "within10"), 0.0);
}

TEST (TimingTool, MappingFileDecidesThePieces)
{
    TimingTempFolder temp;
    const auto take = writeTake (temp, "take.mid", takemidi::write ({ { 4.0, 3.0, 60 }, { 5.0, 5.0, 36 } }));
    // Without a map note 60 is nothing; with this one it is the snare and 36 is not mapped.
    const auto factory = runTimingTool ({ take.getFullPathName() });
    EXPECT_EQ (factory.at ("all", "hits"), 1);
    EXPECT_EQ (factory.at ("kick", "mean_ms"), 5.0);

    const auto map = temp.dir.getChildFile ("mapping-v2.json");
    map.replaceWithText ("{\"n" + juce::String (9 * 128 + 60) + "\": 6}");
    const auto mapped = runTimingTool ({ take.getFullPathName(), "--mapping", map.getFullPathName() });
    EXPECT_EQ (mapped.at ("all", "hits"), 1);
    EXPECT_EQ (mapped.at ("snare", "mean_ms"), 3.0);
}

TEST (TimingTool, BadInput)
{
    TimingTempFolder temp;
    const auto noise = temp.dir.getChildFile ("noise.mid");
    noise.replaceWithText ("this is not a MIDI file at all");
    const auto empty = writeTake (temp, "empty.mid", takemidi::write ({}));

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (0), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100), 960.0);
    juce::MidiFile zero;
    zero.setTicksPerQuarterNote (960);
    zero.addTrack (track);
    juce::MemoryBlock zeroData;
    {
        juce::MemoryOutputStream out (zeroData, false);
        zero.writeTo (out);
    }
    const auto zeroTempo = writeTake (temp, "tempo0.mid", zeroData);

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* says; // in the output, empty: nothing asked
    } cases[] = {
        { { noise.getFullPathName() }, 1, "not a Standard MIDI File" },
        { { temp.dir.getChildFile ("missing.mid").getFullPathName() }, 1, "no such file" },
        { { empty.getFullPathName() }, 0, "all hits=0 " },
        { { zeroTempo.getFullPathName() }, 1, "tempo 0" },
        { { empty.getFullPathName(), "--grid", "5" }, 2, "--grid must be 4, 8, 12 or 16" },
        { { empty.getFullPathName(), "--grid", "sixteen" }, 2, "not a number" },
        { { empty.getFullPathName(), "--beats", "0" }, 2, "--beats must be" },
        { { empty.getFullPathName(), "--mapping", temp.dir.getChildFile ("none.json").getFullPathName() }, 1, "mapping file" },
        { {}, 2, "no take given" },
        { { "--help" }, 0, "Usage: tiskalon-timing" },
        { { "--version" }, 0, "tiskalon-timing 0." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTimingTool (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.out.contains (c.says)) << run.out;
    }
}

TEST (TimingTool, ScoresATakeAgainstASongsChart)
{
    ASSERT_TRUE (timingTool().existsAsFile()) << "not built: " << timingTool().getFullPathName();
    TimingTempFolder temp;
    const auto song = chartmidi::testSong();
    const auto folder = temp.dir.getChildFile ("Canción");
    ASSERT_TRUE (folder.createDirectory());
    const auto chartData = chartmidi::writeMidi (song.song);
    ASSERT_TRUE (folder.getChildFile ("notes.mid").replaceWithData (chartData.getData(), chartData.getSize()));
    folder.getChildFile ("song.ini").replaceWithText ("[song]\nname = Prueba\npro_drums = True\n");

    // Every Expert note played with a known offset but one, and one stroke where no note is.
    const int noteOf[piece::count] = { 49, 57, 42, 51, 48, 45, 38, 43, 36, 44 };
    const size_t skipped = 5;
    const auto takeWith = [&] (double shiftMs, double& meanMs) {
        std::vector<std::pair<double, int>> strokes;
        double sum = 0.0;
        int played = 0;
        for (size_t i = 0; i < song.expert.size(); ++i)
        {
            if (i == skipped)
                continue;
            // The first note is at 0: a stroke before the file's start could not be written.
            const double offsetMs = (double) ((int) (i * 7 + 10) % 21 - 10);
            sum += offsetMs;
            ++played;
            strokes.emplace_back (song.song.seconds (song.expert[i].first) + (offsetMs + shiftMs) / 1000.0,
                                  noteOf[song.expert[i].second]);
        }
        strokes.emplace_back (1.3 + shiftMs / 1000.0, noteOf[piece::tom1]); // no tom note near
        meanMs = sum / played;
        return chartmidi::writeStrokes (strokes);
    };

    double meanMs = 0.0;
    const auto take = writeTake (temp, "toma.mid", takeWith (0.0, meanMs));
    const int notes = (int) song.expert.size();
    for (const auto& chartArg : { folder.getFullPathName(), folder.getChildFile ("notes.mid").getFullPathName() })
    {
        const auto run = runTimingTool ({ "--chart", chartArg, take.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE (run.out.startsWith ("chart_notes=")) << run.out;
        EXPECT_EQ (run.at ("chart_notes", "chart_notes"), notes);
        EXPECT_EQ (run.at ("chart_notes", "hit"), notes - 1);
        EXPECT_EQ (run.at ("chart_notes", "missed"), 1);
        EXPECT_EQ (run.at ("chart_notes", "extra"), 1);
        EXPECT_NEAR (run.at ("chart_notes", "mean_ms"), meanMs, 0.3);
        EXPECT_EQ (run.at ("tom1", "extra"), 1);
        EXPECT_EQ (run.at ("tom1", "notes"), 1);
        EXPECT_EQ (run.at ("kick", "notes"), 5);
    }

    // The same playing 200 ms late is outside every note's window.
    const auto late = writeTake (temp, "tarde.mid", takeWith (200.0, meanMs));
    const auto run = runTimingTool ({ "--chart", folder.getFullPathName(), late.getFullPathName(), "--difficulty", "expert" });
    ASSERT_EQ (run.exitCode, 0) << run.out;
    EXPECT_EQ (run.at ("chart_notes", "hit"), 0);
    EXPECT_EQ (run.at ("chart_notes", "missed"), notes);
    EXPECT_EQ (run.at ("chart_notes", "extra"), notes);

    // Bad arguments and a broken chart say why.
    EXPECT_EQ (runTimingTool ({ "--chart", folder.getFullPathName(), take.getFullPathName(), "--difficulty", "legend" }).exitCode, 2);
    folder.getChildFile ("notes.mid").replaceWithText ("MThd broken");
    const auto broken = runTimingTool ({ "--chart", folder.getFullPathName(), take.getFullPathName() });
    EXPECT_EQ (broken.exitCode, 1);
}
