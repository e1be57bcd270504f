// Arbitrary bytes as a downloaded song folder's notes.mid, notes.chart and song.ini: every
// reader must end with a chart that keeps its promises, or a reason, and never crash.

#include "FuzzSupport.h"

#include "engine/SongFolder.h"
#include "practice/chart/ChartScoring.h"

#include <cmath>

namespace
{
void checkChart (const chart::ChartReadResult& r)
{
    using fuzzsupport::check;
    if (! r.chart)
    {
        check (r.error.isNotEmpty(), "a chart or a reason");
        return;
    }
    const auto& c = *r.chart;
    check (c.notes.size() <= (size_t) chart::maxChartNotes, "notes within the limit");
    check (c.bars.size() <= (size_t) chart::maxBars, "bars within the limit");
    double last = -1.0e300;
    for (const auto& n : c.notes)
    {
        check (std::isfinite (n.seconds) && n.seconds >= last, "notes finite and in order");
        check (n.accepted (n.piece), "a note accepts its own piece");
        check (n.section < (int) c.sections.size(), "a note's section exists");
        last = n.seconds;
    }
    // Scoring strokes on every note must play each exactly once.
    std::vector<chart::Stroke> strokes;
    for (const auto& n : c.notes)
        if (strokes.size() < 2000)
            strokes.push_back ({ n.seconds, n.piece, 100 });
    const auto scored = chart::scoreStrokes (c, strokes, {});
    const auto f = scored.figures();
    check (f.hit + f.missed == f.notes, "every note hit or missed");
    check (f.hit + f.extra == (int) strokes.size(), "each stroke plays one note or is extra");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    for (auto d : { chart::Difficulty::expert, chart::Difficulty::easy })
    {
        juce::MemoryInputStream midi (data, size, false);
        checkChart (chart::readChartMidi (midi, d));
        juce::MemoryInputStream text (data, size, false);
        checkChart (chart::readChartText (text, d));
    }
    const auto ini = songfolder::readSongIni (songfolder::textFromBytes (data, size));
    fuzzsupport::check (! ini.delayMs || std::isfinite (*ini.delayMs), "a finite delay");
    return 0;
}
