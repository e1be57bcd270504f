#pragma once

#include <cstdint>
#include <optional>

/** Timing practice: every sounding hit placed against the metronome's grid.

    Plain classes without a window. The message thread feeds them the engine's beat and hit
    events (on the engine's frame clock); nothing here runs on the audio thread. */
namespace practice
{
/** Grid points per beat. */
enum class Subdivision
{
    negras = 1,
    corcheas = 2,
    tresillos = 3,
    semicorcheas = 4,
};

inline constexpr int pointsPerBeat (Subdivision s) noexcept { return (int) s; }

/** "Negras", "Corcheas", "Tresillos", "Semicorcheas". */
const char* subdivisionLabel (Subdivision s) noexcept;

/** The grid of the offline scorer, in notes per whole note: 4, 8, 12 or 16; nothing for
    any other number. */
std::optional<Subdivision> subdivisionForGrid (int notesPerWhole) noexcept;

/** One metronome beat as the engine placed it (also when its click was silent). */
struct GridBeat
{
    std::int64_t frame = 0;
    int beat = 0;        // index in the bar, 0 = first
    int beatsPerBar = 4; // 1 or more
    double bpm = 120.0;  // above 0
    bool audible = true; // the click sounded
};

/** Where a hit fell. */
struct GridPlacement
{
    double offsetMs = 0.0; // to the nearest grid point, negative = early, compensation taken off
    int position = 0;      // grid point in the bar: beat x points per beat + subdivision
    int positionsPerBar = 4;
    std::int64_t beatNumber = 0; // beats since the grid started, of the nearest point's beat
    int barStep = 0;             // bars from the last beat's bar to the nearest point's: -1, 0 or 1
    bool heard = true;           // played while the click of its beat sounded
};

/** The metronome's grid at a chosen subdivision. Beats come in as the engine reports them;
    the next beat is foreseen from the last one's tempo, so a hit just before it is placed
    as early without waiting. */
class TimingGrid
{
public:
    explicit TimingGrid (double sampleRate = 48000.0) noexcept;

    void setSampleRate (double rate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    void setSubdivision (Subdivision s) noexcept { subdivision = s; }
    Subdivision getSubdivision() const noexcept { return subdivision; }

    /** The drummer's own MIDI-plus-audio latency: every hit is taken as sounding this much
        earlier than the engine heard it. */
    void setCompensationMs (double ms) noexcept { compensationMs = ms; }
    double getCompensationMs() const noexcept { return compensationMs; }

    /** Forgets the beats: the grid is unknown until the next one. */
    void reset() noexcept;

    /** The next beat. A beat with a tempo of 0 or less is refused (false). */
    bool addBeat (const GridBeat& beat) noexcept;

    bool hasBeat() const noexcept { return known; }
    const GridBeat& lastBeat() const noexcept { return last; }
    std::int64_t beatsSeen() const noexcept { return beatCount; }

    /** The hit that sounded on this frame against the grid; nothing when no beat is known or
        the last one is more than two beats old (the metronome stopped). */
    std::optional<GridPlacement> place (std::int64_t frame) const noexcept;

private:
    double sampleRate = 48000.0;
    Subdivision subdivision = Subdivision::semicorcheas;
    double compensationMs = 0.0;
    GridBeat last;
    bool known = false;
    std::int64_t beatCount = 0;
};
} // namespace practice
