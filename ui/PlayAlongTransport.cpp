#include "ui/PlayAlongTransport.h"

#include <cmath>

namespace transport
{
juce::String formatSongTime (double seconds)
{
    // Whole seconds shown, never rounded up: a 65.9 s song is 1:05 long.
    const auto whole = seconds > 0.0 && std::isfinite (seconds) ? (juce::int64) std::floor (seconds) : (juce::int64) 0;
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

juce::String timeLabelText (double position, double length)
{
    return formatSongTime (position) + " / " + formatSongTime (length);
}

juce::String loopLabelText (double loopStart, double loopEnd)
{
    return "A: " + juce::String (loopStart, 2) + " B: " + juce::String (loopEnd, 2);
}

juce::String countInCaption (int secondsLeft)
{
    return "Inicio: " + juce::String (secondsLeft);
}
} // namespace transport

bool PlayAlongTransport::loadSong (const juce::File& file)
{
    if (! engine.loadSong (file))
        return false;

    model.setSongFile (file);
    model.setLoop (0.0, engine.getSongLength());
    model.setLoopSwitch (false);
    cancelCountIn(); // the player cancelled the engine's side already; this ends ours
    return true;
}

BackingTrackPlayer::PlayResult PlayAlongTransport::play()
{
    if (countInPending)
    {
        cancelCountIn();
        return BackingTrackPlayer::PlayResult::countInCancelled;
    }

    const auto result = engine.playSong (transport::countInSecondsForId (model.getCountInId()), model.isLoopSwitchOn(),
                                        model.getLoopStart(), model.getLoopEnd());
    countInPending = result == BackingTrackPlayer::PlayResult::countingIn;
    return result;
}

void PlayAlongTransport::stop()
{
    countInPending = false;
    engine.stopSong(); // cancels the engine's count-in too
}

void PlayAlongTransport::markA()
{
    const double a = engine.getSongPosition();
    model.setLoop (a, a < model.getLoopEnd() ? model.getLoopEnd() : engine.getSongLength());
}

void PlayAlongTransport::markB()
{
    const double b = engine.getSongPosition();
    model.setLoop (model.getLoopStart() < b ? model.getLoopStart() : 0.0, b);
}

void PlayAlongTransport::refreshLoop()
{
    if (countInPending && engine.takeCountInDone())
        countInPending = false;

    engine.setLoop (model.isLoopActive(), model.getLoopStart(), model.getLoopEnd());
}

juce::String PlayAlongTransport::playCaption() const
{
    if (countInPending)
    {
        // Until the audio thread takes the request, the whole count-in is still ahead.
        return transport::countInCaption (engine.countInSecondsLeft());
    }

    // Between the count-in's end and the audio thread's start of the song the song is as good
    // as playing; "Play" there would flash for one tick.
    return engine.isPlaying() || engine.isStartPending() ? transport::pauseText : transport::playText;
}

void PlayAlongTransport::cancelCountIn() noexcept
{
    countInPending = false;
    engine.cancelCountIn();
}
