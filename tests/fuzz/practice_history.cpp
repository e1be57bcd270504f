#include "FuzzSupport.h"

#include "practice/PracticeHistory.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Any bytes as "practice-history.json": reading never crashes, refuses or keeps at most
// the newest 1000 takes with finite figures in range, and what it keeps survives a write
// and a read unchanged.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto read = practice::readHistory (fuzzsupport::writeInput ("practice-history.json", data, size));
    const auto& entries = read.history.entries;
    fuzzsupport::check ((int) entries.size() <= practice::PracticeHistory::maxEntries, "at most 1000 takes");
    fuzzsupport::check (! read.damaged || entries.empty(), "a refused file gives an empty history");

    for (const auto& e : entries)
    {
        const auto& f = e.all;
        fuzzsupport::check (std::isfinite (f.meanMs) && std::isfinite (f.spreadMs) && f.spreadMs >= 0.0, "finite figures");
        fuzzsupport::check (f.within10 >= 0.0 && f.within10 <= 100.0 && f.within25 >= 0.0 && f.within25 <= 100.0,
                            "shares in percent");
        fuzzsupport::check (f.meanByPosition.size() == f.hitsByPosition.size() && f.meanByPosition.size() <= 64,
                            "positions bounded");
        fuzzsupport::check (e.pieces.size() <= 10, "pieces bounded");
        if (const auto& c = e.chart)
        {
            fuzzsupport::check (c->song.isNotEmpty() && c->difficulty.isNotEmpty(), "a chart run names its chart");
            fuzzsupport::check (c->notes >= 0 && c->hit >= 0 && c->missed >= 0 && c->extra >= 0
                                    && c->hit + c->missed == c->notes,
                                "a chart run's counts add up");
            fuzzsupport::check (std::isfinite (c->meanMs) && std::isfinite (c->spreadMs) && c->spreadMs >= 0.0,
                                "a chart run's figures are finite");
            fuzzsupport::check (c->hitShare() >= 0.0 && c->hitShare() <= 100.0, "a chart run's share in percent");
        }
    }

    const auto again = practice::historyFromText (practice::historyToText (read.history));
    fuzzsupport::check (again.has_value() && again->entries.size() == entries.size(), "what is kept reads back");
    for (size_t i = 0; again && i < entries.size() && i < again->entries.size(); ++i)
        fuzzsupport::check (again->entries[i].chart.has_value() == entries[i].chart.has_value()
                                && (! entries[i].chart || again->entries[i].chart->notes == entries[i].chart->notes),
                            "a chart run reads back");
    return 0;
}
