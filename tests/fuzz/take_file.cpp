// Arbitrary bytes as a file in the takes folder: reading it for the takes list must either
// refuse it (listed as damaged) or give finite times in order and kept figures in range,
// and the list's one pass over the file must find what the full read finds.

#include "FuzzSupport.h"

#include "practice/TakeFile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using fuzzsupport::check;
    juce::MemoryInputStream in (data, size, false);
    const auto take = readTakeFile (in);
    juce::MemoryInputStream again (data, size, false);
    const auto summary = summariseTakeFile (again);
    check (take.has_value() == summary.has_value(), "the one pass refuses what the full read refuses");
    if (! take)
        return 0;
    check (std::isfinite (take->lengthSeconds) && take->lengthSeconds >= 0.0, "finite length");
    check (take->info.sampleRate >= 8000.0 && take->info.sampleRate <= 384000.0, "sample rate in range");
    if (const auto& t = take->info.timing)
    {
        const auto& f = t->all;
        check (f.hits > 0 && std::isfinite (f.meanMs) && std::isfinite (f.driftMsPerMin), "kept figures finite");
        check (f.spreadMs >= 0.0 && f.within10 >= 0.0 && f.within10 <= 100.0 && f.within25 >= 0.0 &&
                   f.within25 <= 100.0,
               "kept figures in range");
        check (t->scoredWith.isNotEmpty(), "kept figures name their scoring");
    }
    if (const auto& c = take->info.chart)
    {
        check (c->notes >= 0 && c->hit >= 0 && c->missed >= 0 && c->extra >= 0 && c->hit + c->missed == c->notes,
               "a chart score's counts add up");
        check (std::isfinite (c->meanMs) && std::isfinite (c->spreadMs) && c->spreadMs >= 0.0, "a chart score is finite");
        check (c->song.isNotEmpty() && c->difficulty.isNotEmpty(), "a chart score names its chart");
        TakeInfo back;
        check (back.fromText (take->info.toText()) && back.chart && *back.chart == *c, "a chart score reads back exactly");
    }
    juce::int64 previous = 0;
    int hits = 0;
    for (const auto& m : take->performance.messages)
    {
        check (m.frame >= previous, "frames in order, never negative");
        previous = m.frame;
        hits += m.message.isNoteOn() ? 1 : 0;
    }
    check (summary->hits == hits, "the one pass counts the hits of the full read");
    check (summary->isTake == take->isTake && summary->info.toText() == take->info.toText(), "the same take's text");
    check (std::abs (summary->lengthSeconds - take->lengthSeconds) <= 1.0e-9 * std::max (1.0, take->lengthSeconds),
           "the same length");
    return 0;
}
