#pragma once

#include "core/PieceModel.h"
#include "engine/SongFolder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

/** A drum chart of a rhythm-game song folder, read into song time: what the drummer is asked
    to play, note by note, with its bars and sections. */
namespace chart
{
enum class Difficulty
{
    expert,
    hard,
    medium,
    easy
};

/** "expert", "hard", "medium", "easy" (the command line's words). */
const char* difficultyName (Difficulty d) noexcept;
std::optional<Difficulty> difficultyFromName (const juce::String& name);

enum class Dynamic : std::uint8_t
{
    normal,
    accent,
    ghost
};

/** One note of the chart. */
struct ChartNote
{
    double seconds = 0.0;           // song time: 0 is the start of the song's audio
    PieceId piece = piece::none;    // the piece it asks for
    std::uint16_t accepts = 0;      // bit p set: a stroke on piece p plays it
    Dynamic dynamic = Dynamic::normal;
    bool doubleKick = false;        // a 2x-kick note, played as a kick
    int section = -1;               // index into DrumChart::sections, -1 before the first

    bool accepted (PieceId p) const noexcept { return piece::isValid (p) && (accepts >> p) & 1u; }
};

struct ChartSection
{
    double seconds = 0.0;
    juce::String name;
};

struct DrumChart
{
    std::vector<ChartNote> notes;       // in time order
    std::vector<ChartSection> sections; // in time order
    std::vector<double> bars;           // the time of each bar line, in order
    double lastSeconds = 0.0;           // of the last note
};

/** What the song folder says about how to read its chart. */
struct ChartFlags
{
    std::optional<bool> proDrums, fiveLane;
    std::optional<double> delayMs; // song.ini's "delay": higher puts the notes later
};

/** The result of reading a chart: the chart, or why there is none. */
struct ChartReadResult
{
    std::optional<DrumChart> chart;
    juce::String error;
};

/** How the song folder's song.ini asks for its chart to be read. */
ChartFlags chartFlags (const songfolder::SongIni& ini);

/** Limits on what a downloaded chart may ask of the reader. */
inline constexpr juce::int64 maxChartFileBytes = 16 * 1024 * 1024;
inline constexpr int maxChartNotes = 200000;
inline constexpr int maxTempoChanges = 50000;
inline constexpr int maxSections = 4000;
inline constexpr int maxBars = 20000;
inline constexpr double maxChartSeconds = 4.0 * 3600.0;

/** The notes of `PART DRUMS` (or `PART DRUM`) of a notes.mid. */
ChartReadResult readChartMidi (juce::InputStream& in, Difficulty difficulty, const ChartFlags& flags = {});

/** The notes of `[<Difficulty>Drums]` of a notes.chart. */
ChartReadResult readChartText (juce::InputStream& in, Difficulty difficulty, const ChartFlags& flags = {});

/** Reads notes.mid or notes.chart by its name (anything but ".chart" is read as MIDI).
    Only a regular file no larger than maxChartFileBytes is opened. */
ChartReadResult readChartFile (const juce::File& file, Difficulty difficulty, const ChartFlags& flags = {});

/** Seconds at a tick, from a list of tempo changes: built once, asked by binary search. */
class TickClock
{
public:
    explicit TickClock (double ticksPerQuarter);

    /** Tempo changes in tick order; a change at the tick of the last one replaces it.
        False when the tempo is not positive and finite. */
    bool add (double tick, double secondsPerQuarter);

    double seconds (double tick) const noexcept;

private:
    struct Segment
    {
        double tick, seconds, secondsPerTick;
    };
    double secondsPerTickAtStart;
    std::vector<Segment> segments;
};

/** A pad or cymbal lane of the chart formats. */
enum class Pad
{
    kick,
    red,
    yellow,
    blue,
    green,     // 4-lane green, 5-lane orange
    fifthLane  // 5-lane green
};

/** How a track's yellow, blue and green notes are meant. */
enum class Layout
{
    pro,      // cymbal or tom by marker
    standard, // either: cymbal and tom share the note
    fiveLane
};

/** Where the chart's disco flip holds, red and yellow cymbal trade places: the chart swaps
    them there so that one hand stays on the hi-hat. Pro layout only. */
void discoFlipped (Pad& pad, bool& cymbal) noexcept;

/** The piece a note asks for and the pieces whose strokes play it. */
struct PadPieces
{
    PieceId piece = piece::none;
    std::uint16_t accepts = 0;
};
PadPieces piecesForPad (Pad pad, Layout layout, bool cymbal) noexcept;

/** Collects a chart in ticks while a reader reads it, then builds it in song time. */
class ChartBuilder
{
public:
    explicit ChartBuilder (double ticksPerQuarter);

    /** False when the tempo is unusable or there are too many changes. */
    bool addTempo (double tick, double secondsPerQuarter);
    void addSignature (double tick, int numerator, int denominatorPower);
    void addSection (double tick, const juce::String& name);
    /** False when the chart has more notes than it may. */
    bool addNote (double tick, Pad pad, Layout layout, bool cymbal, Dynamic dynamic, bool doubleKick);

    /** The chart in seconds, the delay added to every time. */
    ChartReadResult build (double delayMs);

private:
    struct RawNote
    {
        double tick;
        PadPieces pieces;
        Dynamic dynamic;
        bool doubleKick;
    };
    double ticksPerQuarter;
    TickClock clock;
    int tempoChanges = 0;
    bool badTempo = false;
    std::vector<RawNote> notes;
    std::vector<std::pair<double, juce::String>> sections;
    std::vector<std::pair<double, int>> signatures; // tick, quarter notes a bar x 1000
};

/** The section name in a text event ("[section Verse 1]", "[prc_verse_1]", "section Verse"),
    empty when the text is not a section. */
juce::String sectionName (const juce::String& text);
} // namespace chart
