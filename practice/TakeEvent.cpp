#include "practice/TakeEvent.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace
{
juce::String flag (bool b) { return b ? "1" : "0"; }

// Numbers are written with enough digits to come back equal, in the C locale's form.
juce::String number (double v) { return juce::String (v, 9, false); }

// The figures are written to come back bit for bit: the shortest text that reads back as
// the same double, whatever the locale.
juce::String exactNumber (double v)
{
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), v).ptr;
    return juce::String (text, (size_t) (end - text));
}

std::optional<std::vector<double>> exactNumbers (const juce::String& text, size_t count)
{
    std::vector<double> values;
    const auto s = text.trim().toStdString();
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end && values.size() < count)
    {
        double v = 0.0;
        const auto r = std::from_chars (p, end, v);
        if (r.ec != std::errc() || ! std::isfinite (v))
            return std::nullopt;
        values.push_back (v);
        p = r.ptr;
        while (p < end && *p == ' ')
            ++p;
    }
    if (values.size() != count || p != end)
        return std::nullopt;
    return values;
}

juce::String timingText (const practice::TimingFigures& f)
{
    return juce::String (f.hits) + " " + exactNumber (f.meanMs) + " " + exactNumber (f.spreadMs) + " " +
           exactNumber (f.within10) + " " + exactNumber (f.within25) + " " + exactNumber (f.driftMsPerMin) + " " +
           exactNumber (f.velocitySpread);
}

std::optional<practice::TimingFigures> timingFromText (const juce::String& text)
{
    const auto v = exactNumbers (text, 7);
    if (! v || (*v)[0] < 1.0 || (*v)[0] > 1.0e9 || (*v)[0] != std::floor ((*v)[0]))
        return std::nullopt;
    practice::TimingFigures f;
    f.hits = (int) (*v)[0];
    f.meanMs = (*v)[1];
    f.spreadMs = (*v)[2];
    f.within10 = (*v)[3];
    f.within25 = (*v)[4];
    f.driftMsPerMin = (*v)[5];
    f.velocitySpread = (*v)[6];
    if (f.spreadMs < 0.0 || f.velocitySpread < 0.0 || f.within10 < 0.0 || f.within10 > 100.0 || f.within25 < 0.0 ||
        f.within25 > 100.0)
        return std::nullopt;
    return f;
}
juce::String chartText (const TakeInfo::ChartScore& c)
{
    return juce::String (c.notes) + " " + juce::String (c.hit) + " " + juce::String (c.missed) + " "
           + juce::String (c.extra) + " " + exactNumber (c.meanMs) + " " + exactNumber (c.spreadMs);
}

// The counts must add up as the scorer makes them: hit + missed = notes.
bool chartFromText (const juce::String& text, TakeInfo::ChartScore& c)
{
    const auto v = exactNumbers (text, 6);
    if (! v)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if ((*v)[i] < 0.0 || (*v)[i] > 1.0e8 || (*v)[i] != std::floor ((*v)[i]))
            return false;
    c.notes = (int) (*v)[0];
    c.hit = (int) (*v)[1];
    c.missed = (int) (*v)[2];
    c.extra = (int) (*v)[3];
    c.meanMs = (*v)[4];
    c.spreadMs = (*v)[5];
    return c.hit + c.missed == c.notes && c.spreadMs >= 0.0 && std::abs (c.meanMs) < 1.0e6 && c.spreadMs < 1.0e6;
}
} // namespace

juce::String TakeInfo::toText() const
{
    juce::StringArray lines;
    lines.add (textTag);
    lines.add ("song=" + songPath);
    lines.add ("title=" + songTitle);
    lines.add ("songStart=" + number (songStart));
    lines.add ("songPlaying=" + flag (songPlaying));
    lines.add ("speed=" + number (speed));
    lines.add ("keepPitch=" + flag (keepPitch));
    lines.add ("metronome=" + flag (metronomeOn));
    lines.add ("bpm=" + juce::String (bpm));
    lines.add ("beatsPerBar=" + juce::String (beatsPerBar));
    lines.add ("accent=" + flag (accent));
    lines.add ("sampleRate=" + number (sampleRate));
    lines.add ("startFrame=" + juce::String (startFrame));
    lines.add ("startTime=" + juce::String (startTime.toMilliseconds()));
    lines.add ("fileStart=" + number (fileStart));
    if (timing)
    {
        lines.add ("scoredWith=" + timing->scoredWith);
        lines.add ("timing=" + timingText (timing->all));
    }
    if (chart)
    {
        lines.add ("chartSong=" + chart->song);
        lines.add ("chartDifficulty=" + chart->difficulty);
        lines.add ("chartScore=" + chartText (*chart));
    }
    return lines.joinIntoString ("\n");
}

juce::String TakeInfo::textFromBytes (const void* data, int size)
{
    if (data == nullptr || size <= 0 || ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), size))
        return {};
    // A zero byte inside would end the text early: such a text is no take's.
    for (int i = 0; i < size; ++i)
        if (static_cast<const char*> (data)[i] == 0)
            return {};
    return juce::String::fromUTF8 (static_cast<const char*> (data), size);
}

bool TakeInfo::fromText (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    if (lines.isEmpty() || lines[0].trim() != textTag)
        return false;

    auto finite = [] (const juce::String& v, double lo, double hi, double fallback)
    {
        const double d = v.getDoubleValue();
        return std::isfinite (d) && d >= lo && d <= hi ? d : fallback;
    };
    auto integer = [] (const juce::String& v, int lo, int hi, int fallback)
    {
        const auto d = v.trim().getLargeIntValue();
        return d >= lo && d <= hi ? (int) d : fallback;
    };

    juce::String scoredWith;
    std::optional<practice::TimingFigures> figures;
    ChartScore chartScore;
    bool chartScored = false;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const int eq = line.indexOfChar ('=');
        if (eq <= 0)
            continue;
        const auto key = line.substring (0, eq);
        const auto value = line.substring (eq + 1);
        if (key == "song")
            songPath = value;
        else if (key == "title")
            songTitle = value;
        else if (key == "songStart")
            songStart = finite (value, 0.0, 1.0e7, 0.0);
        else if (key == "songPlaying")
            songPlaying = value.trim() == "1";
        else if (key == "speed")
            speed = finite (value, 0.25, 1.5, 1.0);
        else if (key == "keepPitch")
            keepPitch = value.trim() == "1";
        else if (key == "metronome")
            metronomeOn = value.trim() == "1";
        else if (key == "bpm")
            bpm = integer (value, 30, 300, 120);
        else if (key == "beatsPerBar")
            beatsPerBar = integer (value, 2, 16, 4);
        else if (key == "accent")
            accent = value.trim() == "1";
        else if (key == "sampleRate")
            sampleRate = finite (value, 8000.0, 384000.0, 48000.0);
        else if (key == "startFrame")
            startFrame = juce::jmax ((juce::int64) 0, value.trim().getLargeIntValue());
        else if (key == "startTime")
            startTime = juce::Time (value.trim().getLargeIntValue());
        else if (key == "fileStart")
            fileStart = finite (value, 0.0, 3600.0, 0.0);
        else if (key == "scoredWith")
            scoredWith = value.trim();
        else if (key == "timing")
            figures = timingFromText (value);
        else if (key == "chartSong")
            chartScore.song = value;
        else if (key == "chartDifficulty")
            chartScore.difficulty = value.trim();
        else if (key == "chartScore")
            chartScored = chartFromText (value, chartScore);
    }
    // A score says something only with the chart it was made on.
    chart.reset();
    if (chartScored && chartScore.song.isNotEmpty() && chartScore.difficulty.isNotEmpty())
        chart = chartScore;
    // Figures without the scoring they were made with say nothing.
    timing.reset();
    if (figures && scoredWith.isNotEmpty())
        timing = Timing { scoredWith, *figures };
    return true;
}
