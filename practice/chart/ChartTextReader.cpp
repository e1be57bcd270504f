#include "practice/chart/DrumChart.h"

#include <algorithm>
#include <map>

// notes.chart: the text form of a song folder's chart. "[Song]" gives the resolution and the
// audio offset, "[SyncTrack]" tempos ("B", thousandths of a BPM) and time signatures ("TS"),
// "[Events]" the sections, "[ExpertDrums]" and the like the notes ("N type length"): 0 kick,
// 1 red, 2 yellow, 3 blue, 4 green, 5 5-lane green, 32 2x kick; at the same tick 66-68 make
// yellow, blue or green a cymbal (toms are the default here), 34-38 accents and 40-44 ghosts.
namespace chart
{
namespace
{
const char* trackName (Difficulty d) noexcept
{
    switch (d)
    {
        case Difficulty::expert: return "ExpertDrums";
        case Difficulty::hard: return "HardDrums";
        case Difficulty::medium: return "MediumDrums";
        case Difficulty::easy: return "EasyDrums";
    }
    return "ExpertDrums";
}

/** "key = value ...": the key and the value words; quoted text stays one word. */
bool splitEntry (const juce::String& line, juce::String& key, juce::StringArray& values)
{
    const int eq = line.indexOfChar ('=');
    if (eq <= 0)
        return false;
    key = line.substring (0, eq).trim();
    values = juce::StringArray::fromTokens (line.substring (eq + 1).trim(), " \t", "\"");
    values.removeEmptyStrings();
    return key.isNotEmpty() && ! values.isEmpty();
}

bool wholeNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || t.length() > 15 || ! t.containsOnly ("0123456789"))
        return false;
    out = (double) t.getLargeIntValue();
    return true;
}
} // namespace

ChartReadResult readChartText (juce::InputStream& in, Difficulty difficulty, const ChartFlags& flags)
{
    ChartReadResult result;
    if (in.getTotalLength() > maxChartFileBytes)
    {
        result.error = "chart file too large";
        return result;
    }
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, maxChartFileBytes);
    const auto lines = juce::StringArray::fromLines (songfolder::textFromBytes (bytes.getData(), bytes.getSize()));

    double resolution = 192.0, offsetSeconds = 0.0;
    std::vector<std::pair<double, double>> tempos;           // tick, BPM
    std::vector<std::pair<double, std::pair<int, int>>> sigs; // tick, numerator, power
    std::vector<std::pair<double, juce::String>> sections;
    std::vector<std::pair<double, int>> notes; // tick, type
    std::vector<std::pair<double, bool>> flips;

    juce::String section;
    bool inside = false;
    const juce::String wanted = trackName (difficulty);
    for (const auto& raw : lines)
    {
        const auto line = raw.trim();
        if (line.isEmpty())
            continue;
        if (! inside)
        {
            if (line.startsWithChar ('[') && line.endsWithChar (']'))
                section = line.substring (1, line.length() - 1).trim();
            else if (line == "{")
                inside = true;
            continue;
        }
        if (line == "}")
        {
            inside = false;
            section = {};
            continue;
        }
        if (line.length() > 1024)
            continue;
        juce::String key;
        juce::StringArray v;
        if (! splitEntry (line, key, v))
            continue;

        if (section == "Song")
        {
            if (key == "Resolution")
            {
                double r = 0.0;
                if (wholeNumber (v[0], r) && r >= 1.0 && r <= 100000.0)
                    resolution = r;
            }
            else if (key == "Offset")
            {
                if (const auto o = songfolder::readNumber (v[0]); o && std::abs (*o) <= 60.0)
                    offsetSeconds = *o;
            }
            continue;
        }

        double tick = 0.0;
        if (! wholeNumber (key, tick))
            continue;
        if (section == "SyncTrack")
        {
            double n = 0.0;
            if (v[0] == "B" && v.size() >= 2 && wholeNumber (v[1], n))
            {
                if (n <= 0.0)
                {
                    result.error = "unusable tempo";
                    return result;
                }
                tempos.emplace_back (tick, n / 1000.0);
            }
            else if (v[0] == "TS" && v.size() >= 2 && wholeNumber (v[1], n))
            {
                double power = 2.0;
                if (v.size() >= 3)
                    wholeNumber (v[2], power);
                sigs.push_back ({ tick, { (int) std::min (n, 1000.0), (int) std::min (power, 1000.0) } });
            }
        }
        else if (section == "Events")
        {
            if (v[0] == "E" && v.size() >= 2)
                if (const auto name = sectionName (v.joinIntoString (" ", 1).unquoted()); name.isNotEmpty())
                    sections.emplace_back (tick, name);
        }
        else if (section == wanted)
        {
            double type = 0.0;
            if (v[0] == "N" && v.size() >= 2 && wholeNumber (v[1], type) && type <= 127.0)
                notes.emplace_back (tick, (int) type);
            else if (v[0] == "E" && v.size() >= 2)
            {
                auto text = v.joinIntoString (" ", 1).unquoted().trim();
                if (text.startsWithChar ('['))
                    text = text.substring (1).upToFirstOccurrenceOf ("]", false, false);
                text = text.replaceCharacter (' ', '_');
                if (text.startsWith ("mix_3_drums"))
                    flips.emplace_back (tick, text.substring (11).trimCharactersAtStart ("0123456789") == "d");
            }
        }
        if (notes.size() > (size_t) maxChartNotes * 4)
        {
            result.error = "too many notes";
            return result;
        }
    }

    ChartBuilder builder (resolution);
    std::stable_sort (tempos.begin(), tempos.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [tick, bpm] : tempos)
        if (! builder.addTempo (tick, 60.0 / bpm))
        {
            result.error = "unusable tempo";
            return result;
        }
    for (const auto& [tick, sig] : sigs)
        builder.addSignature (tick, sig.first, sig.second);
    for (const auto& [tick, name] : sections)
        builder.addSection (tick, name);

    std::stable_sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort (flips.begin(), flips.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    const bool cymbalMarkers = std::any_of (notes.begin(), notes.end(), [] (const auto& n) { return n.second >= 66 && n.second <= 68; });
    const bool fifthLane = std::any_of (notes.begin(), notes.end(), [] (const auto& n) { return n.second == 5; });
    Layout layout = Layout::standard;
    if (flags.fiveLane.value_or (false))
        layout = Layout::fiveLane;
    else if (flags.proDrums.value_or (false) || cymbalMarkers)
        layout = Layout::pro;
    else if (fifthLane)
        layout = Layout::fiveLane;

    size_t flip = 0;
    bool discoFlip = false;
    for (size_t i = 0; i < notes.size();)
    {
        const double tick = notes[i].first;
        size_t end = i;
        std::uint64_t types = 0, high = 0; // the types at this tick, as bits
        while (end < notes.size() && notes[end].first == tick)
        {
            const int t = notes[end].second;
            if (t < 64)
                types |= 1ull << t;
            else
                high |= 1ull << (t - 64);
            ++end;
        }
        while (flip < flips.size() && flips[flip].first <= tick)
            discoFlip = flips[flip++].second;

        const auto has = [&] (int t) { return t < 64 ? ((types >> t) & 1u) != 0 : ((high >> (t - 64)) & 1u) != 0; };
        for (int lane = 0; lane <= 5; ++lane)
        {
            if (! has (lane))
                continue;
            auto pad = (Pad) lane;
            bool cymbal = lane >= 2 && lane <= 4 && has (64 + lane);
            if (discoFlip && layout == Layout::pro)
                discoFlipped (pad, cymbal);
            Dynamic dynamic = Dynamic::normal;
            if (lane >= 1 && has (33 + lane))
                dynamic = Dynamic::accent;
            else if (lane >= 1 && has (39 + lane))
                dynamic = Dynamic::ghost;
            if (! builder.addNote (tick, pad, layout, cymbal, dynamic, false))
            {
                result.error = "too many notes";
                return result;
            }
        }
        if (has (32) && ! builder.addNote (tick, Pad::kick, layout, false, Dynamic::normal, true))
        {
            result.error = "too many notes";
            return result;
        }
        i = end;
    }

    return builder.build (flags.delayMs.value_or (offsetSeconds * 1000.0));
}
} // namespace chart
