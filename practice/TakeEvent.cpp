#include "practice/TakeEvent.h"

namespace
{
juce::String flag (bool b) { return b ? "1" : "0"; }

// Numbers are written with enough digits to come back equal, in the C locale's form.
juce::String number (double v) { return juce::String (v, 9, false); }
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
    }
    return true;
}
