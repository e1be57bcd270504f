#pragma once

#include "engine/EngineControl.h"

#include <juce_core/juce_core.h>

#include <utility>

/** Texts and choices of the transport row and the tempo and loop window that need no control. */
namespace transport
{
inline constexpr const char* playText = "Play";
inline constexpr const char* pauseText = "Pausa";
inline constexpr const char* noSongText = "Sin cancion";
inline constexpr const char* incompatibleText = "Archivo de audio incompatible";

/** Whole seconds (negative as 0) as minutes, ":" and two-digit seconds: 65.9 -> "1:05". */
juce::String formatSongTime (double seconds);

/** "position / length", both as formatSongTime. */
juce::String timeLabelText (double position, double length);

/** "A: 12.50 B: 31.00". */
juce::String loopLabelText (double loopStart, double loopEnd);

/** "Inicio: " + the seconds left. */
juce::String countInCaption (int secondsLeft);

/** Count-in list: id = seconds + 1, "Sin cuenta" is id 1; ids below 2 (also the empty choice) count
    nothing. */
inline constexpr int countInSecondsForId (int countInId) noexcept
{
    return countInId >= 2 ? countInId - 1 : 0;
}

/** Bar list: id = beats per bar; ids below 3 (2/4 and the empty choice) count 2. */
inline constexpr int beatsPerBarForId (int barId) noexcept
{
    return barId < 3 ? 2 : barId;
}
} // namespace transport

/** The play-along logic behind the transport row and the tempo and loop window, without controls:
    the loop points with "Marcar A" / "Marcar B", the "Loop A/B" switch, the count-in pending
    state, Play, Stop and song loading, and the texts the controls show.

    Message thread only. It talks to the engine through its facade; it is the one consumer of
    the count-in's end (taken with an exchange, so it is seen once). */
class PracticeTransport
{
public:
    explicit PracticeTransport (EngineControl& engine) : engine (engine) {}

    /** Opens a song. On success the loop is reset for it (A = 0, B = its length, switch off) and
        any count-in is cancelled; on failure nothing changes and the current song plays on. */
    bool loadSong (const juce::File& file);

    /** The "Play" button with the count-in list's id: cancels a pending count-in, pauses, counts
        in, or starts; nothing when no song is loaded. */
    BackingTrackPlayer::PlayResult play (int countInId);

    /** The "Stop" button: cancels any count-in, stops and rewinds. */
    void stop();

    /** "Marcar A": A = the position; when A is not below B, B = the song's length. */
    void markA();

    /** "Marcar B": B = the position; when A is not below B, A = 0. */
    void markB();

    void setLoopSwitch (bool on) noexcept { loopSwitch = on; }
    bool isLoopSwitchOn() const noexcept { return loopSwitch; }
    double getLoopStart() const noexcept { return loopStart; }
    double getLoopEnd() const noexcept { return loopEnd; }

    /** The loop active in the engine: the switch is on and B > A. */
    bool isLoopActive() const noexcept { return loopSwitch && loopEnd > loopStart; }

    /** For the library panel: (A, B) while the switch is on, else (0, 0). */
    std::pair<double, double> getLoopRange() const noexcept;

    /** The loop refresh of each timer tick: ends the pending count-in when the engine reports
        it finished, and publishes the loop to the engine. */
    void refreshLoop();

    bool isCountInPending() const noexcept { return countInPending; }

    /** The Play button's caption: the count-in's seconds while one is pending, else "Pausa"
        while playing (or about to start after a count-in), else "Play". */
    juce::String playCaption() const;

    juce::String timeText() const { return transport::timeLabelText (engine.getSongPosition(), engine.getSongLength()); }
    juce::String loopText() const { return transport::loopLabelText (loopStart, loopEnd); }

private:
    void cancelCountIn() noexcept;

    EngineControl& engine;

    double loopStart = 0.0; // song seconds
    double loopEnd = 0.0;
    bool loopSwitch = false;
    bool countInPending = false;
};
