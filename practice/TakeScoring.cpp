#include "practice/TakeScoring.h"

#include "practice/TimingTake.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace practice
{
namespace
{
/** The file's tempo map: seconds at any tick, from every tempo change of every track. */
class TempoMap
{
public:
    /** False when a tempo is 0. */
    bool build (const juce::MidiFile& midi, int ticksPerQuarter)
    {
        juce::MidiMessageSequence tempos;
        midi.findAllTempoEvents (tempos);

        struct Change
        {
            double tick, secondsPerQuarter;
        };
        std::vector<Change> changes;
        for (const auto* holder : tempos)
        {
            const auto& m = holder->message;
            const double spq = m.getTempoSecondsPerQuarterNote();
            if (! (spq > 0.0))
                return false;
            changes.push_back ({ m.getTimeStamp(), spq });
        }
        std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.tick < b.tick; });

        segments.push_back ({ 0.0, 0.0, 0.5 / ticksPerQuarter }); // 120 BPM until the first change
        for (const auto& c : changes)
        {
            auto& last = segments.back();
            const double tick = std::max (c.tick, 0.0);
            const double seconds = last.seconds + (tick - last.tick) * last.secondsPerTick;
            if (tick == last.tick)
                last.secondsPerTick = c.secondsPerQuarter / ticksPerQuarter;
            else
                segments.push_back ({ tick, seconds, c.secondsPerQuarter / ticksPerQuarter });
        }
        return true;
    }

    double seconds (double tick) const
    {
        auto it = std::upper_bound (segments.begin(), segments.end(), tick,
                                    [] (double t, const Segment& s) { return t < s.tick; });
        const auto& s = *(it == segments.begin() ? it : it - 1);
        return s.seconds + (tick - s.tick) * s.secondsPerTick;
    }

private:
    struct Segment
    {
        double tick, seconds, secondsPerTick;
    };
    std::vector<Segment> segments;
};

struct Note
{
    double tick;
    int piece, velocity;
};
} // namespace

juce::String scoringKey (const ScoringOptions& options)
{
    // The map's pairs in their order, through 64-bit FNV-1a: a changed note or piece changes it.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash] (std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
        {
            hash ^= (v >> (8 * i)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    for (const auto& [k, p] : options.map)
    {
        mix ((std::uint32_t) k);
        mix ((std::uint32_t) p);
    }
    char compensation[32];
    const auto end = std::to_chars (compensation, compensation + sizeof (compensation), options.compensationMs).ptr;
    return "grid=" + juce::String (4 * pointsPerBeat (options.subdivision)) +
           " compensation=" + juce::String (compensation, (size_t) (end - compensation)) +
           " map=" + juce::String::toHexString ((juce::int64) hash);
}

JournalScorer::JournalScorer (const ScoringOptions& options, double sampleRate)
    : map (options.map), key (scoringKey (options)), take (sampleRate)
{
    take.getGrid().setSubdivision (options.subdivision);
    take.getGrid().setCompensationMs (options.compensationMs);
    take.setKeepHits (false);
    take.start();
}

void JournalScorer::add (const TakeEvent& e)
{
    // A damaged journal can hold any frame and tempo: the engine's clock never goes below 0
    // nor, in any take, past 2^52 frames (their differences stay exact), and the metronome
    // plays 30 to 300 BPM (the take file's writer takes 1 to 1000).
    constexpr std::int64_t latestFrame = std::int64_t (1) << 52;
    if (e.frame < 0 || e.frame > latestFrame)
        return;
    if (e.kind == TakeEvent::Kind::beat)
    {
        if (e.bpm >= 1.0f && e.bpm <= 1000.0f)
            take.addBeat ({ e.frame, e.a, e.b, (double) e.bpm, e.c != 0 });
        return;
    }
    if (! e.isMidi() || e.type() != 0x90 || e.c == 0)
        return;
    const auto found = map.find (mapKey (e.channel(), e.b));
    if (found != map.end() && piece::isValid (found->second))
        if (const auto h = take.addHit (e.frame, found->second, e.c))
            sum.add (*h);
}

TakeInfo::Timing JournalScorer::timing() const
{
    auto all = sum.result();
    all.meanByPosition.clear();
    all.hitsByPosition.clear();
    return { key, std::move (all) };
}

std::optional<TimingFigures> keptFigures (const TakeInfo& info, const ScoringOptions& options)
{
    if (! info.timing || info.timing->scoredWith != scoringKey (options))
        return std::nullopt;
    return info.timing->all;
}

ScoringResult scoreMidiTake (juce::InputStream& in, const ScoringOptions& options)
{
    ScoringResult result;
    if (options.beatsPerBar < 1)
    {
        result.error = "beats per bar must be 1 or more";
        return result;
    }

    const auto length = in.getTotalLength();
    if (length > maxTakeFileBytes)
    {
        result.error = "file too large for a take";
        return result;
    }

    juce::MidiFile midi;
    if (! midi.readFrom (in, false))
    {
        result.error = "not a Standard MIDI File";
        return result;
    }

    const int timeFormat = midi.getTimeFormat();
    if (timeFormat <= 0)
    {
        result.error = "SMPTE time division: the file has no beats to score against";
        return result;
    }

    TempoMap tempo;
    if (! tempo.build (midi, timeFormat))
    {
        result.error = "tempo 0 in the file";
        return result;
    }

    // A damaged delta time can put a note at a time no frame count holds.
    constexpr double longestSeconds = 1.0e7;

    std::vector<Note> notes;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            if (! m.isNoteOn())
                continue;
            const auto found = options.map.find (mapKey (m.getChannel(), m.getNoteNumber()));
            if (found == options.map.end() || ! piece::isValid (found->second))
                continue;
            const double tick = std::max (0.0, m.getTimeStamp());
            if (! (tempo.seconds (tick) <= longestSeconds))
            {
                result.error = "a note lies beyond any take's length";
                return result;
            }
            notes.push_back ({ tick, found->second, m.getVelocity() });
        }
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.tick < b.tick; });

    // Frames of a microsecond: the grid's arithmetic is the live page's, finer than any drummer.
    constexpr double rate = 1.0e6;
    TimingTake take (rate);
    take.getGrid().setSubdivision (options.subdivision);
    take.getGrid().setCompensationMs (options.compensationMs);
    take.start();

    const double ppq = timeFormat;
    const auto beatSeconds = [&] (std::int64_t beat) { return tempo.seconds ((double) beat * ppq); };
    const auto addBeat = [&] (std::int64_t beat) {
        const double at = beatSeconds (beat), next = beatSeconds (beat + 1);
        const double bpm = next > at ? 60.0 / (next - at) : 0.0;
        take.addBeat ({ (std::int64_t) std::llround (at * rate), (int) (beat % options.beatsPerBar), options.beatsPerBar,
                        bpm, true });
    };

    std::int64_t nextBeat = 0;
    for (const auto& n : notes)
    {
        // Every beat up to the one the note comes after; the grid foresees the next.
        const auto beatOfNote = (std::int64_t) std::floor (n.tick / ppq);
        if (nextBeat <= beatOfNote)
        {
            // A gap of many beats needs only the last of them.
            nextBeat = std::max (nextBeat, beatOfNote - 1);
            while (nextBeat <= beatOfNote)
                addBeat (nextBeat++);
        }
        take.addHit ((std::int64_t) std::llround (tempo.seconds (n.tick) * rate), n.piece, n.velocity);
    }

    result.ok = true;
    result.score.all = take.figures();
    for (int p : take.piecesHit())
        result.score.pieces.emplace_back (p, take.pieceFigures (p));
    return result;
}

juce::String formatScore (const TakeScore& score)
{
    const auto ms = [] (double v) { return juce::String (std::abs (v) < 0.05 ? 0.0 : v, 1); };
    const auto& a = score.all;
    juce::String out;
    out << "all hits=" << a.hits << " mean_ms=" << ms (a.meanMs) << " spread_ms=" << ms (a.spreadMs)
        << " within10=" << juce::String (a.within10, 1) << " within25=" << juce::String (a.within25, 1)
        << " drift_ms_per_min=" << ms (a.driftMsPerMin) << "\n";
    for (const auto& [p, f] : score.pieces)
        out << "piece=" << pieceInternalName (p) << " hits=" << f.hits << " mean_ms=" << ms (f.meanMs)
            << " spread_ms=" << ms (f.spreadMs) << " velocity_spread=" << ms (f.velocitySpread) << "\n";
    return out;
}
} // namespace practice
