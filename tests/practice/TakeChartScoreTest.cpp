// A take recorded along a song's chart keeps the chart's score: its text reads back bit for
// bit, damaged or partial scores are dropped (the take itself still reads), the journal's
// conversion writes it into the take file, and the takes list shows it instead of the click's
// figures.

#include "TakeTestSupport.h"

#include "practice/TakeFile.h"
#include "practice/TakeJournal.h"
#include "practice/TakeList.h"
#include "practice/TakeStore.h"

#include <gtest/gtest.h>

namespace
{
TakeInfo::ChartScore sampleChartScore()
{
    TakeInfo::ChartScore c;
    c.song = juce::String::fromUTF8 ("/música/Grupo - Canción ñ/song.ini");
    c.difficulty = "hard";
    c.notes = 48;
    c.hit = 47;
    c.missed = 1;
    c.extra = 2;
    c.meanMs = 0.1 + 0.8; // 0.9000000000000001: only an exact form gives it back
    c.spreadMs = 9.4999999999999982;
    return c;
}
} // namespace

TEST (TakeChartScore, theScoreReadsBackExactlyAndDamagedScoresAreDropped)
{
    auto info = taketest::sampleInfo();
    info.chart = sampleChartScore();
    TakeInfo back;
    ASSERT_TRUE (back.fromText (info.toText()));
    ASSERT_TRUE (back.chart.has_value());
    EXPECT_TRUE (*back.chart == *info.chart) << back.toText();
    EXPECT_EQ (back.chart->meanMs, 0.1 + 0.8);
    EXPECT_EQ (back.songTitle, info.songTitle) << "the rest of the take reads as before";

    // An older take has no chart keys; a take without a score writes none.
    TakeInfo older;
    ASSERT_TRUE (older.fromText (taketest::sampleInfo().toText()));
    EXPECT_FALSE (older.chart.has_value());
    EXPECT_FALSE (taketest::sampleInfo().toText().contains ("chart"));

    const auto head = info.toText().upToFirstOccurrenceOf ("\nchartSong=", false, false);
    const juce::String song = "chartSong=/s/song.ini", level = "chartDifficulty=expert";
    struct Case
    {
        const char* why;
        juce::String lines;
    };
    const Case damaged[] = {
        { "a number short", song + "\n" + level + "\nchartScore=48 47 1 2 0.9" },
        { "one too many", song + "\n" + level + "\nchartScore=48 47 1 2 0.9 9.5 1" },
        { "counts that do not add up", song + "\n" + level + "\nchartScore=48 40 1 2 0.9 9.5" },
        { "a negative count", song + "\n" + level + "\nchartScore=-1 0 -1 2 0.9 9.5" },
        { "part of a note", song + "\n" + level + "\nchartScore=48.5 47.5 1 2 0.9 9.5" },
        { "not finite", song + "\n" + level + "\nchartScore=48 47 1 2 nan 9.5" },
        { "a negative spread", song + "\n" + level + "\nchartScore=48 47 1 2 0.9 -9.5" },
        { "a decimal comma", song + "\n" + level + "\nchartScore=48 47 1 2 0,9 9.5" },
        { "no song", level + "\nchartScore=48 47 1 2 0.9 9.5" },
        { "no difficulty", song + "\nchartScore=48 47 1 2 0.9 9.5" },
    };
    for (const auto& c : damaged)
    {
        SCOPED_TRACE (c.why);
        TakeInfo read;
        ASSERT_TRUE (read.fromText (head + "\n" + c.lines + "\nsomeLaterKey=1"));
        EXPECT_FALSE (read.chart.has_value()) << read.toText();
        EXPECT_EQ (read.songTitle, info.songTitle);
    }
}

TEST (TakeChartScore, aConvertedJournalKeepsTheScoreAndTheListShowsIt)
{
    taketest::TempFolder tmp;
    auto info = taketest::sampleInfo();
    auto writeJournal = [&] (const juce::String& name)
    {
        const auto file = tmp.file (name);
        TakeJournalWriter writer (file, info);
        for (int i = 0; i <= 48; ++i)
        {
            const auto e = i < 48 ? TakeEvent::midiMessage (info.startFrame + 12000 * i, 0x99, 38, 100)
                                  : TakeEvent::endOfTake (info.startFrame + 12000 * 48);
            while (! writer.push (e))
                juce::Thread::sleep (1);
        }
        writer.finish();
        EXPECT_TRUE (writer.ok());
        return file;
    };
    const auto score = sampleChartScore();
    const auto withChart = takestore::convertJournal (writeJournal ("2026-12-25 10-00-00 a.tkj"), {}, nullptr, score);
    const auto without = takestore::convertJournal (writeJournal ("2026-12-25 10-05-00 b.tkj"));
    ASSERT_TRUE (withChart.ok);
    ASSERT_TRUE (without.ok);

    const auto a = takelist::read (withChart.take);
    ASSERT_TRUE (a.info.chart.has_value());
    EXPECT_TRUE (*a.info.chart == score);
    EXPECT_EQ (a.hits, 48);
    EXPECT_EQ (takelist::timingText (a), juce::String::fromUTF8 ("Acertadas 47/48 · +0.9 ms ±9.5 · 2 de más"));

    const auto b = takelist::read (without.take);
    EXPECT_FALSE (b.info.chart.has_value());
    EXPECT_TRUE (takelist::timingText (b).endsWith ("%")) << "the click's figures, as before";

    // A run with no note played yet: the count alone, no "-0.0 ms".
    TakeEntry none;
    none.info.chart = TakeInfo::ChartScore { "/s", "easy", 3, 0, 3, 0, 0.0, 0.0 };
    EXPECT_EQ (takelist::timingText (none), "Acertadas 0/3");
}
