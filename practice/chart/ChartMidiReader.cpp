#include "practice/chart/DrumChart.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

// notes.mid: the PART DRUMS track of a rhythm-game song folder. Each difficulty has six note
// numbers (kick, red, yellow, blue, green, 5-lane green) from 96 (Expert), 84, 72 or 60;
// 95 is Expert's 2x kick. Yellow, blue and green are cymbals unless a tom marker (110, 111,
// 112) holds over them.
namespace chart
{
namespace
{
int baseNote (Difficulty d) noexcept
{
    switch (d)
    {
        case Difficulty::expert: return 96;
        case Difficulty::hard: return 84;
        case Difficulty::medium: return 72;
        case Difficulty::easy: return 60;
    }
    return 96;
}

int difficultyDigit (Difficulty d) noexcept
{
    switch (d)
    {
        case Difficulty::easy: return 0;
        case Difficulty::medium: return 1;
        case Difficulty::hard: return 2;
        case Difficulty::expert: return 3;
    }
    return 3;
}

// Tom markers: 110 yellow, 111 blue, 112 green.
constexpr int yellowTomMarker = 110, greenTomMarker = 112;

juce::String metaText (const juce::MidiMessage& m)
{
    // Bounded: a downloaded file's text event can be any length.
    return songfolder::textFromBytes (m.getMetaEventData(), (size_t) std::min (m.getMetaEventLength(), 256));
}

/** "[mix 3 drums0d]", "mix_3_drums2" and the like: the difficulty and whether the disco
    flip ("d") is on from here; nothing when the text is no mix event. */
std::optional<std::pair<int, bool>> mixEvent (juce::String text)
{
    text = text.trim();
    if (text.startsWithChar ('[') && text.endsWithChar (']'))
        text = text.substring (1, text.length() - 1);
    const auto words = juce::StringArray::fromTokens (text.replaceCharacter ('_', ' '), " ", "");
    if (words.size() != 3 || words[0] != "mix" || words[1].length() != 1 || ! words[2].startsWith ("drums"))
        return std::nullopt;
    const int digit = words[1][0] - '0';
    if (digit < 0 || digit > 3)
        return std::nullopt;
    const auto rest = words[2].substring (5).trimCharactersAtStart ("0123456789");
    return std::make_pair (digit, rest == "d");
}

struct Event
{
    double tick;
    int order; // at one tick: marker ends, marker starts, mix events, then notes
    int note, velocity;
    bool on;
    bool flip = false;
};
} // namespace

ChartReadResult readChartMidi (juce::InputStream& in, Difficulty difficulty, const ChartFlags& flags)
{
    ChartReadResult result;
    if (in.getTotalLength() > maxChartFileBytes)
    {
        result.error = "chart file too large";
        return result;
    }
    juce::MidiFile midi;
    if (! midi.readFrom (in, false))
    {
        result.error = "not a Standard MIDI File";
        return result;
    }
    const int ppq = midi.getTimeFormat();
    if (ppq <= 0)
    {
        result.error = "SMPTE time division: no beats";
        return result;
    }

    const juce::MidiMessageSequence* drums = nullptr;
    const juce::MidiMessageSequence* events = nullptr;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto* track = midi.getTrack (t);
        for (const auto* holder : *track)
        {
            const auto& m = holder->message;
            if (! m.isTrackNameEvent())
                continue;
            const auto name = metaText (m).trim();
            if ((name == "PART DRUMS" || name == "PART DRUM") && drums == nullptr)
                drums = track;
            else if (name == "EVENTS" && events == nullptr)
                events = track;
            break;
        }
    }
    if (drums == nullptr)
    {
        result.error = "no PART DRUMS track";
        return result;
    }

    ChartBuilder builder (ppq);
    juce::MidiMessageSequence tempos, signatures;
    midi.findAllTempoEvents (tempos);
    midi.findAllTimeSigEvents (signatures);
    std::vector<std::pair<double, double>> tempoChanges;
    for (const auto* holder : tempos)
        tempoChanges.emplace_back (holder->message.getTimeStamp(), holder->message.getTempoSecondsPerQuarterNote());
    std::stable_sort (tempoChanges.begin(), tempoChanges.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [tick, spq] : tempoChanges)
        if (! builder.addTempo (tick, spq))
        {
            result.error = "unusable tempo";
            return result;
        }
    for (const auto* holder : signatures)
    {
        // Read here rather than by the framework, which shifts by the file's byte unchecked
        // and reads two bytes of a meta event that may hold fewer.
        const auto& m = holder->message;
        if (m.getMetaEventLength() < 2)
            continue;
        const auto* d = m.getMetaEventData();
        builder.addSignature (m.getTimeStamp(), d[0], d[1]);
    }
    if (events != nullptr)
        for (const auto* holder : *events)
            if (holder->message.isTextMetaEvent() && holder->message.getMetaEventType() == 0x01)
                if (const auto name = sectionName (metaText (holder->message)); name.isNotEmpty())
                    builder.addSection (holder->message.getTimeStamp(), name);

    const int base = baseNote (difficulty);
    bool dynamics = false, fifthLaneSeen = false, tomMarkersSeen = false;
    std::vector<Event> list;
    for (const auto* holder : *drums)
    {
        const auto& m = holder->message;
        const double tick = std::max (0.0, m.getTimeStamp());
        if (m.isTextMetaEvent())
        {
            const auto text = metaText (m).trim();
            if (text == "[ENABLE_CHART_DYNAMICS]" || text == "ENABLE_CHART_DYNAMICS")
                dynamics = true;
            else if (const auto mix = mixEvent (text); mix && mix->first == difficultyDigit (difficulty))
                list.push_back ({ tick, 2, -1, 0, true, mix->second });
            continue;
        }
        if (! m.isNoteOnOrOff())
            continue;
        const int note = m.getNoteNumber();
        const bool on = m.isNoteOn();
        if (note >= yellowTomMarker && note <= greenTomMarker)
        {
            tomMarkersSeen = true;
            list.push_back ({ tick, on ? 1 : 0, note, 0, on });
        }
        else if (on && ((note >= base && note <= base + 5) || (difficulty == Difficulty::expert && note == 95)))
        {
            fifthLaneSeen = fifthLaneSeen || note == base + 5;
            list.push_back ({ tick, 3, note, m.getVelocity(), true });
        }
        if (list.size() > (size_t) maxChartNotes * 2)
        {
            result.error = "too many notes";
            return result;
        }
    }
    std::stable_sort (list.begin(), list.end(), [] (const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    Layout layout = Layout::pro;
    if (flags.fiveLane.value_or (false))
        layout = Layout::fiveLane;
    else if (! flags.proDrums.value_or (false) && fifthLaneSeen && ! tomMarkersSeen)
        layout = Layout::fiveLane;
    else if (flags.proDrums.has_value() && ! *flags.proDrums)
        layout = Layout::standard;

    std::array<int, 3> markersHeld {}; // yellow, blue, green
    bool discoFlip = false;
    for (const auto& e : list)
    {
        if (e.order == 2)
        {
            discoFlip = e.flip;
            continue;
        }
        if (e.note >= yellowTomMarker && e.note <= greenTomMarker)
        {
            auto& held = markersHeld[(size_t) (e.note - yellowTomMarker)];
            held = e.on ? held + 1 : std::max (0, held - 1);
            continue;
        }
        const int lane = e.note == 95 ? 0 : e.note - base;
        auto pad = (Pad) lane;
        bool cymbal = false;
        if (pad == Pad::yellow || pad == Pad::blue || pad == Pad::green)
            cymbal = markersHeld[(size_t) (lane - 2)] == 0;
        if (discoFlip && layout == Layout::pro)
            discoFlipped (pad, cymbal);
        Dynamic dynamic = Dynamic::normal;
        if (dynamics && pad != Pad::kick)
            dynamic = e.velocity >= 127 ? Dynamic::accent : (e.velocity <= 1 ? Dynamic::ghost : Dynamic::normal);
        if (! builder.addNote (e.tick, pad, layout, cymbal, dynamic, e.note == 95))
        {
            result.error = "too many notes";
            return result;
        }
    }

    const double delay = flags.delayMs.value_or (0.0);
    return builder.build (delay);
}
} // namespace chart
