#include "practice/PracticeHistory.h"

#include "core/JsonText.h"
#include "core/PieceModel.h"
#include "core/SettingsFile.h"
#include "core/SettingsWriter.h"

#include <algorithm>
#include <cmath>

namespace practice
{
void PracticeHistory::add (HistoryEntry e)
{
    entries.push_back (std::move (e));
    if ((int) entries.size() > maxEntries)
        entries.erase (entries.begin(), entries.begin() + (std::ptrdiff_t) (entries.size() - (size_t) maxEntries));
}

namespace
{
double number (const juce::var& v, double lo, double hi)
{
    if (! (v.isDouble() || v.isInt() || v.isInt64()))
        return 0.0;
    const double d = (double) v;
    return std::isfinite (d) ? std::clamp (d, lo, hi) : 0.0;
}

/** JSON text into a stream: the shared settings writer appends to one string, which is
    quadratic in the length, and a full history is over a megabyte. Compact, one take a line. */
void writeJson (juce::MemoryOutputStream& out, const juce::var& v, bool topLevel = false)
{
    if (const auto* array = v.getArray())
    {
        out << "[";
        for (int i = 0; i < array->size(); ++i)
        {
            out << (i > 0 ? "," : "") << (topLevel ? "\r\n  " : "");
            writeJson (out, array->getReference (i));
        }
        out << (topLevel && ! array->isEmpty() ? "\r\n" : "") << "]";
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        out << "{";
        for (int i = 0; i < properties.size(); ++i)
        {
            out << (i > 0 ? ", " : "") << juce::JSON::toString (juce::var (properties.getName (i).toString()), true) << ": ";
            if (topLevel && properties.getName (i).toString() == "takes")
                writeJson (out, properties.getValueAt (i), true);
            else
                writeJson (out, properties.getValueAt (i));
        }
        out << "}";
    }
    else if (v.isDouble())
        out << settings::formatJsonNumber ((double) v, 3);
    else
        out << juce::JSON::toString (v, true);
}

juce::var figuresToJson (const TimingFigures& f)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("hits", f.hits);
    o->setProperty ("meanMs", f.meanMs);
    o->setProperty ("spreadMs", f.spreadMs);
    o->setProperty ("within10", f.within10);
    o->setProperty ("within25", f.within25);
    o->setProperty ("driftMsPerMin", f.driftMsPerMin);
    o->setProperty ("velocitySpread", f.velocitySpread);
    juce::Array<juce::var> positions;
    for (size_t i = 0; i < f.meanByPosition.size(); ++i)
        positions.add (f.hitsByPosition[i] > 0 ? juce::var (f.meanByPosition[i]) : juce::var());
    o->setProperty ("byPosition", positions);
    return juce::var (o);
}

TimingFigures figuresFromJson (const juce::var& v)
{
    TimingFigures f;
    f.hits = (int) number (v["hits"], 0.0, 1.0e9);
    f.meanMs = number (v["meanMs"], -1.0e4, 1.0e4);
    f.spreadMs = number (v["spreadMs"], 0.0, 1.0e4);
    f.within10 = number (v["within10"], 0.0, 100.0);
    f.within25 = number (v["within25"], 0.0, 100.0);
    f.driftMsPerMin = number (v["driftMsPerMin"], -1.0e4, 1.0e4);
    f.velocitySpread = number (v["velocitySpread"], 0.0, 127.0);
    if (const auto* positions = v["byPosition"].getArray())
        for (int i = 0; i < std::min (positions->size(), 64); ++i)
        {
            const auto& p = positions->getReference (i);
            const bool some = p.isDouble() || p.isInt() || p.isInt64();
            f.meanByPosition.push_back (some ? number (p, -1.0e4, 1.0e4) : 0.0);
            f.hitsByPosition.push_back (some ? 1 : 0);
        }
    return f;
}

juce::var chartToJson (const ChartRun& c)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("song", c.song);
    o->setProperty ("difficulty", c.difficulty);
    o->setProperty ("notes", c.notes);
    o->setProperty ("hit", c.hit);
    o->setProperty ("missed", c.missed);
    o->setProperty ("extra", c.extra);
    o->setProperty ("meanMs", c.meanMs);
    o->setProperty ("spreadMs", c.spreadMs);
    return juce::var (o);
}

// A run names its song and difficulty, or it is no chart's; its counts are made to add up.
std::optional<ChartRun> chartFromJson (const juce::var& v)
{
    if (! v.isObject())
        return std::nullopt;
    ChartRun c;
    c.song = v["song"].toString().substring (0, 4096);
    c.difficulty = v["difficulty"].toString().substring (0, 16);
    if (c.song.isEmpty() || c.difficulty.isEmpty())
        return std::nullopt;
    c.notes = (int) number (v["notes"], 0.0, 1.0e8);
    c.hit = std::min (c.notes, (int) number (v["hit"], 0.0, 1.0e8));
    c.missed = c.notes - c.hit;
    c.extra = (int) number (v["extra"], 0.0, 1.0e8);
    c.meanMs = number (v["meanMs"], -1.0e4, 1.0e4);
    c.spreadMs = number (v["spreadMs"], 0.0, 1.0e4);
    return c;
}

juce::var entryToJson (const HistoryEntry& e)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("date", juce::Time (e.dateMs).toISO8601 (true));
    o->setProperty ("exercise", e.exercise);
    o->setProperty ("bpm", e.bpmStart);
    o->setProperty ("bpmEnd", e.bpmEnd);
    o->setProperty ("seconds", e.seconds);
    o->setProperty ("figures", figuresToJson (e.all));
    if (e.heard)
        o->setProperty ("heard", figuresToJson (*e.heard));
    if (e.silent)
        o->setProperty ("silent", figuresToJson (*e.silent));
    auto* pieces = new juce::DynamicObject();
    for (const auto& [p, f] : e.pieces)
        pieces->setProperty (pieceInternalName (p), figuresToJson (f));
    o->setProperty ("pieces", juce::var (pieces));
    if (e.chart)
        o->setProperty ("chart", chartToJson (*e.chart));
    return juce::var (o);
}

std::optional<HistoryEntry> entryFromJson (const juce::var& v)
{
    if (! v.isObject())
        return std::nullopt;
    HistoryEntry e;
    e.dateMs = juce::Time::fromISO8601 (v["date"].toString()).toMilliseconds();
    e.exercise = v["exercise"].toString().substring (0, 64);
    e.bpmStart = number (v["bpm"], 0.0, 1000.0);
    e.bpmEnd = number (v["bpmEnd"], 0.0, 1000.0);
    e.seconds = number (v["seconds"], 0.0, 1.0e7);
    e.all = figuresFromJson (v["figures"]);
    if (v["heard"].isObject())
        e.heard = figuresFromJson (v["heard"]);
    if (v["silent"].isObject())
        e.silent = figuresFromJson (v["silent"]);
    if (const auto* pieces = v["pieces"].getDynamicObject())
        for (int p = 0; p < piece::count; ++p)
            if (const auto& f = pieces->getProperty (pieceInternalName (p)); f.isObject())
                e.pieces.emplace_back (p, figuresFromJson (f));
    e.chart = chartFromJson (v["chart"]);
    return e;
}
} // namespace

juce::String historyToText (const PracticeHistory& history)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("compensationMs", history.compensationMs);
    root->setProperty ("subdivision", history.subdivision);
    juce::Array<juce::var> takes;
    for (const auto& e : history.entries)
        takes.add (entryToJson (e));
    root->setProperty ("takes", takes);
    juce::MemoryOutputStream out;
    writeJson (out, juce::var (root), true);
    out << "\r\n";
    return out.toUTF8();
}

std::optional<PracticeHistory> historyFromText (const juce::String& text)
{
    const auto parsed = settings::parseJson (text, maxHistoryDepth);
    if (! parsed || ! parsed->isObject())
        return std::nullopt;
    const auto* takes = (*parsed)["takes"].getArray();
    if (takes == nullptr)
        return std::nullopt;

    PracticeHistory h;
    h.compensationMs = number ((*parsed)["compensationMs"], -200.0, 200.0);
    h.subdivision = (*parsed)["subdivision"].isVoid() ? 4 : (int) number ((*parsed)["subdivision"], 1.0, 4.0);
    // Only the newest are kept: a file that claims more keeps its tail.
    const int first = std::max (0, takes->size() - PracticeHistory::maxEntries);
    for (int i = first; i < takes->size(); ++i)
        if (auto e = entryFromJson (takes->getReference (i)))
            h.entries.push_back (std::move (*e));
    return h;
}

HistoryReadResult readHistory (const juce::File& file)
{
    HistoryReadResult r;
    // A save still on its way to the disk is what the file holds.
    if (const auto waiting = settingswriter::waitingContent (file))
    {
        if (auto h = historyFromText (waiting->toString()))
            r.history = std::move (*h);
        return r;
    }
    if (! file.existsAsFile())
        return r;
    if (file.getSize() > maxHistoryBytes)
    {
        r.damaged = true;
        return r;
    }
    if (auto h = historyFromText (settings::loadText (file, maxHistoryBytes)))
        r.history = std::move (*h);
    else
        r.damaged = true;
    return r;
}

int tempoBand (double bpm) noexcept
{
    return (int) std::floor (std::max (0.0, bpm) / 20.0);
}

std::vector<ProgressPoint> progressFor (const PracticeHistory& history, const juce::String& exercise, double bpm, int count)
{
    std::vector<ProgressPoint> points;
    const int band = tempoBand (bpm);
    for (auto it = history.entries.rbegin(); it != history.entries.rend() && (int) points.size() < count; ++it)
        if (it->exercise == exercise && tempoBand (it->bpmStart) == band && it->all.hits > 0)
            points.push_back ({ it->dateMs, it->all.spreadMs, it->all.within10 });
    std::reverse (points.begin(), points.end());
    return points;
}

std::vector<ProgressPoint> chartProgressFor (const PracticeHistory& history, const juce::String& song,
                                             const juce::String& difficulty, int count)
{
    std::vector<ProgressPoint> points;
    for (auto it = history.entries.rbegin(); it != history.entries.rend() && (int) points.size() < count; ++it)
        if (const auto& c = it->chart; c && c->notes > 0 && c->song == song && c->difficulty == difficulty)
            points.push_back ({ it->dateMs, c->spreadMs, c->hitShare() });
    std::reverse (points.begin(), points.end());
    return points;
}

void saveHistory (const juce::File& file, const PracticeHistory& history)
{
    // A copy, so that the writer's thread can make the text whenever it gets to it.
    auto copy = std::make_shared<const PracticeHistory> (history);
    settingswriter::save (file, [copy] {
        const auto text = historyToText (*copy);
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    });
}
} // namespace practice
