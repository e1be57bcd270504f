#pragma once

#include "engine/EngineControl.h"
#include "session/TransportModel.h"

#include <juce_core/juce_core.h>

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

} // namespace transport

/** The play-along logic behind the transport row and the tempo and loop window, without controls:
    "Marcar A" / "Marcar B" on the session's loop, the count-in pending state, Play, Stop and
    song loading, and the texts the controls show. The loop points and the switch are the
    transport model's.

    Message thread only. It talks to the engine through its facade; it is the one consumer of
    the count-in's end (taken with an exchange, so it is seen once). */
class PlayAlongTransport
{
public:
    PlayAlongTransport (EngineControl& engine, TransportModel& model) : engine (engine), model (model) {}

    /** Opens a song. On success it is the model's song, the loop is reset for it (A = 0, B = its length, switch off) and
        any count-in is cancelled; on failure nothing changes and the current song plays on. */
    bool loadSong (const juce::File& file);

    /** The "Play" button with the model's count-in: cancels a pending count-in, pauses, counts
        in, or starts; nothing when no song is loaded. */
    BackingTrackPlayer::PlayResult play();

    /** The "Stop" button: cancels any count-in, stops and rewinds. */
    void stop();

    /** "Marcar A": A = the position; when A is not below B, B = the song's length. */
    void markA();

    /** "Marcar B": B = the position; when A is not below B, A = 0. */
    void markB();

    /** The loop refresh of each timer tick: ends the pending count-in when the engine reports
        it finished, and publishes the loop to the engine. */
    void refreshLoop();

    bool isCountInPending() const noexcept { return countInPending; }

    /** The Play button's caption: the count-in's seconds while one is pending, else "Pausa"
        while playing (or about to start after a count-in), else "Play". */
    juce::String playCaption() const;

    juce::String timeText() const { return transport::timeLabelText (engine.getSongPosition(), engine.getSongLength()); }
    juce::String loopText() const { return transport::loopLabelText (model.getLoopStart(), model.getLoopEnd()); }

private:
    void cancelCountIn() noexcept;

    EngineControl& engine;
    TransportModel& model;
    bool countInPending = false;
};
