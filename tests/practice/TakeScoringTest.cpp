#include "TakeTestSupport.h"

#include "practice/TakeFile.h"
#include "practice/TakeJournal.h"
#include "practice/TakeList.h"
#include "practice/TakeRecorder.h"
#include "practice/TakeScoring.h"
#include "practice/TakeStore.h"
#include "practice/TimingTake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double scoringRate = 48000.0;

/** What the engine reports while a drummer plays: the metronome at 70 BPM on its own frames
    (a beat is 41142.86 frames, so the beats fall on rounded frames), and per beat a hit on
    the beat and one on its "and", a few milliseconds off, at frames between the file's
    ticks. Notes 38 (snare), 36 (kick) and 40, which the drummer's map gives to tom 1; and
    a note no map knows. */
std::vector<EngineEvent> drummerEvents (int beats, std::int64_t firstFrame)
{
    std::vector<EngineEvent> events;
    const double period = scoringRate * 60.0 / 70.0;
    std::uint32_t noise = 12345;
    const auto offsetFrames = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        return (std::int64_t) ((noise >> 8) % 2400) - 1200; // -25 .. +25 ms
    };
    for (int b = 0; b < beats; ++b)
    {
        const auto at = firstFrame + (std::int64_t) std::ceil (b * period);
        EngineEvent beat;
        beat.kind = EngineEvent::Kind::beat;
        beat.frame = at;
        beat.beat = b % 4;
        beat.beatsPerBar = 4;
        beat.bpm = 70.0f;
        beat.audible = (b / 4) % 2 == 0;
        events.push_back (beat);

        struct Note
        {
            int note, piece;
            double beatPart;
        };
        for (const auto& n :
             { Note { 38, piece::snare, 0.0 },
               Note { b % 3 == 0 ? 40 : 36, b % 3 == 0 ? piece::tom1 : piece::kick, 0.5 }, Note { 99, -1, 0.25 } })
        {
            EngineEvent hit;
            hit.kind = n.piece >= 0 ? EngineEvent::Kind::hit : EngineEvent::Kind::message;
            hit.frame = at + (std::int64_t) std::llround (n.beatPart * period) + offsetFrames();
            hit.piece = n.piece;
            hit.note = n.note;
            hit.channel = 10;
            hit.velocity = n.piece >= 0 ? 60 + b % 50 : 0x99;
            hit.value = 90;
            events.push_back (hit);
        }
    }
    // In the order the engine reports them.
    std::stable_sort (events.begin(), events.end(),
                      [] (const EngineEvent& a, const EngineEvent& b) { return a.frame < b.frame; });
    return events;
}

MidiMap drummersMap()
{
    auto map = defaultMidiMap();
    map[mapKey (10, 40)] = piece::tom1;
    return map;
}

void expectSameFigures (const practice::TimingFigures& got, const practice::TimingFigures& page)
{
    EXPECT_EQ (got.hits, page.hits);
    EXPECT_EQ (got.meanMs, page.meanMs);
    EXPECT_EQ (got.spreadMs, page.spreadMs);
    EXPECT_EQ (got.within10, page.within10);
    EXPECT_EQ (got.within25, page.within25);
    EXPECT_EQ (got.velocitySpread, page.velocitySpread);
    EXPECT_NEAR (got.driftMsPerMin, page.driftMsPerMin, 1.0e-9);
}
} // namespace

TEST (TakeScoring, theTakesListShowsThePagesFiguresOfATakeExactly)
{
    // The drummer's own scoring: eighths, 7.5 ms of latency, a note of their own on tom 1.
    practice::ScoringOptions drummer;
    drummer.subdivision = practice::Subdivision::corcheas;
    drummer.compensationMs = 7.5;
    drummer.map = drummersMap();

    // The page and the recorder hear the same engine events; "Empezar" and "Grabar" together.
    taketest::TempFolder tmp;
    TakeRecorder recorder (tmp.folder);
    practice::TimingTake page (scoringRate);
    page.getGrid().setSubdivision (drummer.subdivision);
    page.getGrid().setCompensationMs (drummer.compensationMs);

    const auto events = drummerEvents (64, 96000);
    constexpr size_t startsAt = 10; // in the third beat
    auto info = taketest::sampleInfo();
    info.bpm = 70;
    info.beatsPerBar = 4;
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (i == startsAt)
        {
            info.startFrame = events[i].frame;
            ASSERT_TRUE (recorder.start (info));
            page.start();
        }
        page.handle (events[i]);
        recorder.handle (events[i]);
    }
    page.stop();
    const auto stopped = recorder.stop (events.back().frame + 48000);
    ASSERT_TRUE (stopped.journalOk);

    // The same events written as a take of an earlier version: no figures kept.
    const auto older = tmp.file ("older.mid");
    {
        juce::FileInputStream in (stopped.journal);
        TakeInfo journalInfo;
        std::unique_ptr<TakeFileWriter> writer;
        takejournal::read (in, journalInfo,
                           [&] (const TakeEvent& e)
                           {
                               if (writer == nullptr)
                                   writer = std::make_unique<TakeFileWriter> (journalInfo, older);
                               if (e.kind != TakeEvent::Kind::end)
                                   writer->add (e);
                           });
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->write (events.back().frame + 48000));
    }

    const auto converted = takestore::convertJournal (stopped.journal, drummer);
    ASSERT_TRUE (converted.ok);
    const auto pageFigures = page.figures();
    ASSERT_GT (pageFigures.hits, 100);

    // The list with the drummer's scoring: the page's figures, bit for bit, and its text.
    const auto listed = takelist::read (converted.take, drummer);
    ASSERT_TRUE (listed.timing.has_value());
    expectSameFigures (*listed.timing, pageFigures);
    TakeEntry asThePageHasIt;
    asThePageHasIt.timing = pageFigures;
    EXPECT_EQ (takelist::timingText (listed), takelist::timingText (asThePageHasIt));

    // Scored otherwise (the compensation changed since), the take is scored from its notes
    // with the new scoring; so is a take that keeps no figures, with the drummer's scoring.
    struct Case
    {
        const char* what;
        juce::File file;
        double compensationMs;
    } cases[] = {
        { "kept figures, other compensation", converted.take, 0.0 },
        { "older take", older, drummer.compensationMs },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto options = drummer;
        options.compensationMs = c.compensationMs;
        practice::TimingTake replay (scoringRate);
        replay.getGrid().setSubdivision (options.subdivision);
        replay.getGrid().setCompensationMs (options.compensationMs);
        for (size_t i = 0; i < events.size(); ++i)
        {
            if (i == startsAt)
                replay.start();
            replay.handle (events[i]);
        }
        const auto expected = replay.figures();
        const auto entry = takelist::read (c.file, options);
        ASSERT_TRUE (entry.timing.has_value());
        EXPECT_EQ (entry.timing->hits, expected.hits);
        // The notes' ticks are 0.9 ms at 70 BPM: each hit is within half of one.
        EXPECT_NEAR (entry.timing->meanMs, expected.meanMs, 0.1);
        EXPECT_NEAR (entry.timing->spreadMs, expected.spreadMs, 0.1);
    }

    // A take of another program's making (the factory map): only the notes that map count.
    EXPECT_LT (takelist::read (older).timing->hits, pageFigures.hits);
}

TEST (TakeScoring, keptFiguresComeBackBitForBitAndDamagedOnesAreIgnored)
{
    practice::TimingFigures f;
    f.hits = 123;
    f.meanMs = 2.0499999999999998;
    f.spreadMs = 10.150000000000002;
    f.within10 = 100.0 * 77 / 123;
    f.within25 = 99.1869918699187;
    f.driftMsPerMin = -1.0e-7;
    f.velocitySpread = 0.1 + 0.2;
    practice::ScoringOptions options;
    options.compensationMs = 0.1 + 0.2;

    auto info = taketest::sampleInfo();
    info.timing = TakeInfo::Timing { practice::scoringKey (options), f };
    TakeInfo back;
    ASSERT_TRUE (back.fromText (info.toText()));
    const auto kept = practice::keptFigures (back, options);
    ASSERT_TRUE (kept.has_value());
    expectSameFigures (*kept, f);
    EXPECT_EQ (kept->driftMsPerMin, f.driftMsPerMin);

    // Another grid, compensation or map is another scoring.
    auto grid = options, compensation = options, map = options;
    grid.subdivision = practice::Subdivision::tresillos;
    compensation.compensationMs = 0.3;
    map.map[mapKey (1, 60)] = piece::ride;
    for (const auto& other : { grid, compensation, map })
        EXPECT_FALSE (practice::keptFigures (back, other).has_value());

    const auto head = info.toText().upToLastOccurrenceOf ("\nscoredWith=", false, false);
    const auto key = practice::scoringKey (options);
    const char* damaged[] = {
        "timing=123 2 10 62 99 0",     // a number short
        "timing=123 2 10 62 99 0 1 5", // one too many
        "timing=123 nan 10 62 99 0 1", // not finite
        "timing=123 2 -1 62 99 0 1",   // a negative spread
        "timing=123 2 10 162 99 0 1",  // a share beyond 100 %
        "timing=0 2 10 62 99 0 1",     // no hits
        "timing=12.5 2 10 62 99 0 1",  // part of a hit
        "timing=123 2,5 10 62 99 0 1", // a decimal comma
    };
    for (const char* line : damaged)
    {
        SCOPED_TRACE (line);
        TakeInfo read;
        ASSERT_TRUE (read.fromText (head + "\nscoredWith=" + key + "\n" + line));
        EXPECT_FALSE (read.timing.has_value()) << read.toText();
    }
    TakeInfo noKey;
    ASSERT_TRUE (noKey.fromText (head + "\ntiming=123 2 10 62 99 0 1"));
    EXPECT_FALSE (noKey.timing.has_value());
}
