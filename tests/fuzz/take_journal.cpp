// Arbitrary bytes as a take's journal left behind by a crash: reading it must hand on only
// events from chunks that check out, never more bytes than there are; scoring them gives
// finite figures; a take written from what was read must read back as a take of ours.

#include "FuzzSupport.h"

#include "practice/TakeFile.h"
#include "practice/TakeJournal.h"
#include "practice/TakeScoring.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using fuzzsupport::check;
    juce::MemoryInputStream in (data, size, false);
    TakeInfo info;
    std::vector<TakeEvent> events;
    const auto result = takejournal::read (in, info, [&] (const TakeEvent& e) { events.push_back (e); });

    check (result.events == (juce::int64) events.size(), "every event counted");
    check (result.events * takejournal::eventBytes + result.damagedBytes <= (juce::int64) size, "no more than the bytes");
    check (result.headerOk || events.empty(), "no events without a header");
    if (! result.headerOk)
        return 0;
    check (std::isfinite (info.speed) && info.speed >= 0.25 && info.speed <= 1.5, "speed in range");
    check (info.bpm >= 30 && info.bpm <= 300, "tempo in range");

    // What a damaged journal holds is scored as its take is written: figures finite or none.
    practice::JournalScorer scorer ({}, info.sampleRate);
    for (const auto& e : events)
        scorer.add (e);
    const auto figures = scorer.figures();
    check (figures.hits >= 0 && figures.hits <= (int) events.size(), "no more hits than events");
    if (figures.hits > 0)
        check (std::isfinite (figures.meanMs) && std::isfinite (figures.spreadMs) &&
                   std::isfinite (figures.driftMsPerMin),
               "finite figures");

    // Only small takes are written out: the writer's cost is the file, not the reading.
    if (events.size() > 2000)
        return 0;
    const auto target = fuzzsupport::scratchFolder().getChildFile ("take.mid");
    {
        TakeFileWriter writer (info, target);
        std::int64_t end = -1;
        for (const auto& e : events)
        {
            // Frames from a damaged file can be anywhere; a take spans at most a day here.
            if (e.frame < info.startFrame - 10 * 48000 || e.frame > info.startFrame + 86400LL * 48000)
                continue;
            if (e.kind == TakeEvent::Kind::end)
                end = e.frame;
            else
                writer.add (e);
        }
        if (! writer.write (end))
            return 0;
    }
    const auto back = readTakeFile (target);
    check (back.has_value() && back->isTake, "the written take reads back as a take");
    return 0;
}
