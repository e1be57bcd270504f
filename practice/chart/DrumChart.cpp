#include "practice/chart/DrumChart.h"

#include "core/RegularFileRead.h"

#include <algorithm>
#include <cmath>

namespace chart
{
const char* difficultyName (Difficulty d) noexcept
{
    switch (d)
    {
        case Difficulty::expert: return "expert";
        case Difficulty::hard: return "hard";
        case Difficulty::medium: return "medium";
        case Difficulty::easy: return "easy";
    }
    return "expert";
}

std::optional<Difficulty> difficultyFromName (const juce::String& name)
{
    for (auto d : { Difficulty::expert, Difficulty::hard, Difficulty::medium, Difficulty::easy })
        if (name.trim().equalsIgnoreCase (difficultyName (d)))
            return d;
    return std::nullopt;
}

TickClock::TickClock (double ticksPerQuarter) : secondsPerTickAtStart (0.5 / ticksPerQuarter)
{
    // 120 BPM until the first change, as in a Standard MIDI File.
    segments.push_back ({ 0.0, 0.0, secondsPerTickAtStart });
}

bool TickClock::add (double tick, double secondsPerQuarter)
{
    if (! (secondsPerQuarter > 0.0) || ! std::isfinite (secondsPerQuarter) || ! std::isfinite (tick))
        return false;
    const double ticksPerQuarter = 0.5 / secondsPerTickAtStart;
    auto& last = segments.back();
    tick = std::max (tick, last.tick);
    const double perTick = secondsPerQuarter / ticksPerQuarter;
    if (tick == last.tick)
        last.secondsPerTick = perTick;
    else
        segments.push_back ({ tick, last.seconds + (tick - last.tick) * last.secondsPerTick, perTick });
    return true;
}

double TickClock::seconds (double tick) const noexcept
{
    auto it = std::upper_bound (segments.begin(), segments.end(), tick,
                                [] (double t, const Segment& s) { return t < s.tick; });
    const auto& s = *(it == segments.begin() ? it : it - 1);
    return s.seconds + (tick - s.tick) * s.secondsPerTick;
}

namespace
{
constexpr std::uint16_t bit (PieceId p) noexcept { return (std::uint16_t) (1u << p); }
constexpr std::uint16_t crashes = bit (piece::crash1) | bit (piece::crash2);
} // namespace

void discoFlipped (Pad& pad, bool& cymbal) noexcept
{
    if (pad == Pad::red)
    {
        pad = Pad::yellow;
        cymbal = true;
    }
    else if (pad == Pad::yellow && cymbal)
        pad = Pad::red;
}

PadPieces piecesForPad (Pad pad, Layout layout, bool cymbal) noexcept
{
    switch (pad)
    {
        case Pad::kick: return { piece::kick, bit (piece::kick) };
        case Pad::red: return { piece::snare, bit (piece::snare) };
        case Pad::yellow:
            if (layout == Layout::standard)
                return { piece::hihat, (std::uint16_t) (bit (piece::hihat) | bit (piece::tom1)) };
            if (layout == Layout::fiveLane || cymbal)
                return { piece::hihat, bit (piece::hihat) };
            return { piece::tom1, bit (piece::tom1) };
        case Pad::blue:
            if (layout == Layout::standard)
                return { piece::tom2, (std::uint16_t) (bit (piece::tom2) | bit (piece::ride)) };
            if (layout == Layout::pro && cymbal)
                return { piece::ride, bit (piece::ride) };
            return { piece::tom2, bit (piece::tom2) };
        case Pad::green:
            // 5-lane orange is the crash, as 4-lane green cymbal.
            if (layout == Layout::standard)
                return { piece::crash1, (std::uint16_t) (crashes | bit (piece::tom3)) };
            if (layout == Layout::fiveLane || cymbal)
                return { piece::crash1, crashes };
            return { piece::tom3, bit (piece::tom3) };
        case Pad::fifthLane: return { piece::tom3, bit (piece::tom3) };
    }
    return {};
}

ChartBuilder::ChartBuilder (double tpq) : ticksPerQuarter (tpq), clock (tpq) {}

bool ChartBuilder::addTempo (double tick, double secondsPerQuarter)
{
    if (++tempoChanges > maxTempoChanges || ! clock.add (tick, secondsPerQuarter))
    {
        badTempo = true;
        return false;
    }
    return true;
}

void ChartBuilder::addSignature (double tick, int numerator, int denominatorPower)
{
    if (numerator < 1 || numerator > 64 || denominatorPower < 0 || denominatorPower > 6 || signatures.size() >= 10000)
        return;
    // A bar's length in thousandths of a quarter note: 4/4 = 4000, 7/8 = 3500.
    const int quarters = (int) std::lround (numerator * 4000.0 / (1 << denominatorPower));
    signatures.emplace_back (std::max (0.0, tick), quarters);
}

void ChartBuilder::addSection (double tick, const juce::String& name)
{
    if (sections.size() < (size_t) maxSections && name.isNotEmpty())
        sections.emplace_back (std::max (0.0, tick), name.substring (0, 80));
}

bool ChartBuilder::addNote (double tick, Pad pad, Layout layout, bool cymbal, Dynamic dynamic, bool doubleKick)
{
    if (notes.size() >= (size_t) maxChartNotes)
        return false;
    notes.push_back ({ std::max (0.0, tick), piecesForPad (pad, layout, cymbal), dynamic, doubleKick });
    return true;
}

ChartReadResult ChartBuilder::build (double delayMs)
{
    ChartReadResult result;
    if (badTempo)
    {
        result.error = "unusable tempo";
        return result;
    }
    const double delay = std::isfinite (delayMs) ? juce::jlimit (-60000.0, 60000.0, delayMs) / 1000.0 : 0.0;

    std::stable_sort (notes.begin(), notes.end(), [] (const RawNote& a, const RawNote& b) { return a.tick < b.tick; });
    std::stable_sort (sections.begin(), sections.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort (signatures.begin(), signatures.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    const double lastTick = notes.empty() ? 0.0 : notes.back().tick;
    if (! (clock.seconds (lastTick) <= maxChartSeconds))
    {
        result.error = "the chart is longer than any song";
        return result;
    }

    DrumChart c;
    for (const auto& [tick, name] : sections)
        c.sections.push_back ({ clock.seconds (tick) + delay, name });

    size_t section = 0;
    for (const auto& n : notes)
    {
        ChartNote note;
        note.seconds = clock.seconds (n.tick) + delay;
        note.piece = n.pieces.piece;
        note.accepts = n.pieces.accepts;
        note.dynamic = n.dynamic;
        note.doubleKick = n.doubleKick;
        while (section < sections.size() && sections[section].first <= n.tick)
            ++section;
        note.section = (int) section - 1;
        c.notes.push_back (note);
    }
    c.lastSeconds = c.notes.empty() ? 0.0 : c.notes.back().seconds;

    // Bar lines from the signatures (4/4 until the first), up to one bar past the last note.
    double tick = 0.0;
    int barQuarters = 4000;
    size_t nextSignature = 0;
    while (c.bars.size() < (size_t) maxBars)
    {
        while (nextSignature < signatures.size() && signatures[nextSignature].first <= tick + 0.5)
            barQuarters = signatures[nextSignature++].second;
        c.bars.push_back (clock.seconds (tick) + delay);
        if (tick > lastTick)
            break;
        double next = tick + barQuarters / 1000.0 * ticksPerQuarter;
        // A signature that falls inside a bar starts a bar of its own there.
        if (nextSignature < signatures.size() && signatures[nextSignature].first < next - 0.5)
            next = signatures[nextSignature].first;
        tick = next;
    }

    result.chart = std::move (c);
    return result;
}

juce::String sectionName (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithChar ('[') && t.endsWithChar (']'))
        t = t.substring (1, t.length() - 1).trim();
    if (t.startsWith ("section ") || t.startsWith ("section_"))
        return t.substring (8).trim().replaceCharacter ('_', ' ');
    if (t.startsWith ("prc_"))
        return t.substring (4).trim().replaceCharacter ('_', ' ');
    return {};
}

ChartFlags chartFlags (const songfolder::SongIni& ini)
{
    return { ini.proDrums, ini.fiveLane, ini.delayMs };
}

ChartReadResult readChartFile (const juce::File& file, Difficulty difficulty, const ChartFlags& flags)
{
    ChartReadResult result;
    if (! settings::isRegularFile (file))
    {
        result.error = "no chart file";
        return result;
    }
    if (file.getSize() > maxChartFileBytes)
    {
        result.error = "chart file too large";
        return result;
    }
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        result.error = "cannot read the chart";
        return result;
    }
    return file.hasFileExtension (".chart") ? readChartText (in, difficulty, flags) : readChartMidi (in, difficulty, flags);
}
} // namespace chart
