#include "practice/PracticeHistory.h"

#include "core/SettingsFile.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace practice;

namespace
{
struct HistoryFolder
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tiskalon-history-test-" + juce::Uuid().toString(), "", false);
    HistoryFolder() { dir.createDirectory(); }
    ~HistoryFolder() { dir.deleteRecursively(); }
};

HistoryEntry entry (int i)
{
    HistoryEntry e;
    e.dateMs = 1767225600000LL + i * 60000LL;
    e.exercise = i % 2 == 0 ? "Libre" : "Clic intermitente";
    e.bpmStart = 80 + i % 50;
    e.bpmEnd = e.bpmStart + 5;
    e.seconds = 120.5;
    e.all.hits = 200 + i;
    e.all.meanMs = -3.25;
    e.all.spreadMs = 7.5 + i * 0.01;
    e.all.within10 = 81.5;
    e.all.within25 = 99.0;
    e.all.driftMsPerMin = 1.5;
    e.all.velocitySpread = 11.25;
    e.all.meanByPosition = { -4.0, 0.0, 2.5, 0.0 };
    e.all.hitsByPosition = { 10, 0, 5, 0 };
    if (i % 2 == 1)
    {
        e.heard = e.all;
        e.silent = e.all;
        e.silent->meanMs = -9.0;
    }
    e.pieces.emplace_back (6, e.all);
    e.pieces.emplace_back (8, e.all);
    return e;
}
} // namespace

TEST (PracticeHistory, RoundTripsKeepsTheLastThousandAndDrawsProgress)
{
    PracticeHistory h;
    for (int i = 0; i < 1005; ++i)
        h.add (entry (i));
    ASSERT_EQ ((int) h.entries.size(), PracticeHistory::maxEntries);
    EXPECT_EQ (h.entries.front().all.hits, 205); // the five oldest went

    const auto text = historyToText (h);
    const auto back = historyFromText (text);
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->entries.size(), h.entries.size());
    const auto& a = h.entries[0];
    const auto& b = back->entries[0];
    EXPECT_EQ (b.dateMs, a.dateMs);
    EXPECT_EQ (b.exercise, a.exercise);
    EXPECT_EQ (b.bpmStart, a.bpmStart);
    EXPECT_DOUBLE_EQ (b.all.spreadMs, a.all.spreadMs);
    EXPECT_EQ (b.all.hitsByPosition, (std::vector<int> { 1, 0, 1, 0 })); // which positions were played
    EXPECT_EQ (b.all.meanByPosition, a.all.meanByPosition);
    ASSERT_TRUE (b.silent.has_value());
    EXPECT_EQ (b.silent->meanMs, -9.0);
    ASSERT_EQ (b.pieces.size(), 2u);
    EXPECT_EQ (b.pieces[1].first, 8);

    // Progress: the last 30 of one exercise in one tempo band, oldest first.
    const auto progress = progressFor (h, "Libre", 85.0, 30);
    ASSERT_EQ (progress.size(), 30u);
    EXPECT_LT (progress.front().dateMs, progress.back().dateMs);
    for (const auto& p : progress)
        EXPECT_NEAR (p.within10, 81.5, 1e-9);
    EXPECT_TRUE (progressFor (h, "Subir tempo", 85.0).empty());
}

TEST (PracticeHistory, DamagedHugeOrDeepFilesAreRefused)
{
    HistoryFolder temp;
    const auto file = temp.dir.getChildFile ("practice-history.json");
    EXPECT_FALSE (readHistory (file).damaged); // missing: a new history

    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "[";
    juce::MemoryBlock huge ((size_t) maxHistoryBytes + 10, true);

    struct Case
    {
        const char* name;
        juce::String text;
        bool damaged;
        int entries;
    } cases[] = {
        { "not json", "{\"takes\": [", true, 0 },
        { "deep", deep, true, 0 },
        { "no takes", "{\"version\": 1}", true, 0 },
        { "takes not a list", "{\"takes\": 3}", true, 0 },
        { "odd entries skipped, numbers clamped", "{\"takes\": [1, \"x\", {\"bpm\": 1e300, \"figures\": {\"within10\": -5, \"hits\": 12}}]}", false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.replaceWithText (c.text);
        const auto r = readHistory (file);
        EXPECT_EQ (r.damaged, c.damaged);
        EXPECT_EQ ((int) r.history.entries.size(), c.entries);
        if (c.entries == 1)
        {
            EXPECT_EQ (r.history.entries[0].bpmStart, 1000.0);
            EXPECT_EQ (r.history.entries[0].all.within10, 0.0);
            EXPECT_EQ (r.history.entries[0].all.hits, 12);
        }
    }
    file.replaceWithData (huge.getData(), huge.getSize());
    EXPECT_TRUE (readHistory (file).damaged);
}

TEST (PracticeHistory, SavedWholeAndSurvivesAKillMidSave)
{
    HistoryFolder temp;
    const auto file = temp.dir.getChildFile ("practice-history.json");
    PracticeHistory h;
    for (int i = 0; i < 1000; ++i)
        h.add (entry (i));
    h.compensationMs = 23.5;
    h.subdivision = 3;

    saveHistory (file, h);
    const auto r = readHistory (file);
    ASSERT_FALSE (r.damaged);
    EXPECT_EQ (r.history.entries.size(), 1000u);
    EXPECT_EQ (r.history.compensationMs, 23.5);
    EXPECT_EQ (r.history.subdivision, 3);

#if ! JUCE_WINDOWS // a saving child is made with fork()
    // A child process saves over and over; killed at random moments, it leaves the file whole.
    for (int round = 0; round < 5; ++round)
    {
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            for (;;)
                saveHistory (file, h);
        }
        usleep ((useconds_t) (20000 + round * 7000));
        kill (child, SIGKILL);
        int status = 0;
        waitpid (child, &status, 0);
        const auto after = readHistory (file);
        EXPECT_FALSE (after.damaged);
        EXPECT_EQ (after.history.entries.size(), 1000u);
    }
#endif
}

// A chart run is kept with its song and difficulty; "Progreso" along a song's chart shows that
// song's runs at that difficulty only. Older files, without the field, read as before; a
// damaged run is dropped or made to add up, never trusted.
TEST (PracticeHistory, ChartRunsAreKeptPerSongAndDifficulty)
{
    const juce::String tema = juce::String::fromUTF8 ("/canciones/Grupo - Canción/song.ini"), otra = "/canciones/Otra/song.ini";
    PracticeHistory h;
    struct Run
    {
        juce::String song;
        const char* difficulty;
        int notes, hit;
    };
    const Run runs[] = { { tema, "expert", 48, 40 }, { tema, "hard", 30, 30 }, { otra, "expert", 10, 1 },
                         { tema, "expert", 48, 47 }, { tema, "expert", 0, 0 } };
    for (size_t i = 0; i < std::size (runs); ++i)
    {
        auto e = entry ((int) i);
        const auto& r = runs[i];
        e.chart = ChartRun { r.song, r.difficulty, r.notes, r.hit, r.notes - r.hit, (int) i, 0.5 * (double) i, 4.0 + (double) i };
        h.add (e);
    }
    h.add (entry (9)); // a take along the click only

    const auto back = historyFromText (historyToText (h));
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->entries.size(), h.entries.size());
    for (size_t i = 0; i < h.entries.size(); ++i)
    {
        const auto& a = h.entries[i].chart;
        const auto& b = back->entries[i].chart;
        ASSERT_EQ (a.has_value(), b.has_value()) << i;
        if (! a)
            continue;
        EXPECT_EQ (b->song, a->song);
        EXPECT_EQ (b->difficulty, a->difficulty);
        EXPECT_EQ (std::tie (b->notes, b->hit, b->missed, b->extra), std::tie (a->notes, a->hit, a->missed, a->extra));
        EXPECT_DOUBLE_EQ (b->meanMs, a->meanMs);
        EXPECT_DOUBLE_EQ (b->spreadMs, a->spreadMs);
    }

    // The song's expert runs, oldest first; the one with no note is left out.
    const auto expert = chartProgressFor (*back, tema, "expert");
    ASSERT_EQ (expert.size(), 2u);
    EXPECT_EQ (expert[0].dateMs, h.entries[0].dateMs);
    EXPECT_DOUBLE_EQ (expert[0].within10, 100.0 * 40 / 48);
    EXPECT_DOUBLE_EQ (expert[1].within10, 100.0 * 47 / 48);
    EXPECT_DOUBLE_EQ (expert[1].spreadMs, 7.0);
    EXPECT_EQ (chartProgressFor (*back, tema, "hard").size(), 1u);
    EXPECT_EQ (chartProgressFor (*back, otra, "expert").size(), 1u);
    EXPECT_TRUE (chartProgressFor (*back, tema, "easy").empty());
    EXPECT_EQ (chartProgressFor (*back, tema, "expert", 1).size(), 1u);

    // An older file has no "chart": its takes read as before, with none.
    const auto older = historyToText (h).replace (", \"chart\": ", ", \"viejo\": ");
    const auto old = historyFromText (older);
    ASSERT_TRUE (old.has_value());
    ASSERT_EQ (old->entries.size(), h.entries.size());
    for (const auto& e : old->entries)
        EXPECT_FALSE (e.chart.has_value());

    // Damaged runs: no song or no difficulty is no run; counts beyond the notes are cut.
    const auto damaged = historyFromText (R"({"takes": [
        {"figures": {"hits": 0}, "chart": {"difficulty": "easy", "notes": 3}},
        {"figures": {"hits": 0}, "chart": {"song": "/s", "notes": 3}},
        {"figures": {"hits": 0}, "chart": [1, 2]},
        {"figures": {"hits": 0}, "chart": {"song": "/s", "difficulty": "hard", "notes": 5, "hit": 9, "missed": -3,
                                           "extra": 1e300, "meanMs": "x", "spreadMs": -1}}]})");
    ASSERT_TRUE (damaged.has_value());
    ASSERT_EQ (damaged->entries.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE (damaged->entries[i].chart.has_value()) << i;
    const auto& cut = damaged->entries[3].chart;
    ASSERT_TRUE (cut.has_value());
    EXPECT_EQ (std::tie (cut->notes, cut->hit, cut->missed), std::make_tuple (5, 5, 0));
    EXPECT_EQ (cut->extra, 100000000);
    EXPECT_EQ (cut->meanMs, 0.0);
    EXPECT_EQ (cut->spreadMs, 0.0);
}
