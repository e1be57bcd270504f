#include "ui/PracticeTransport.h"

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

bool PracticeTransport::loadSong (const juce::File& file)
{
    if (! engine.loadSong (file))
        return false;

    loopStart = 0.0;
    loopEnd = engine.getSongLength();
    loopSwitch = false;
    cancelCountIn(); // the player cancelled the engine's side already; this ends ours
    return true;
}

BackingTrackPlayer::PlayResult PracticeTransport::play (int countInId)
{
    if (countInPending)
    {
        cancelCountIn();
        return BackingTrackPlayer::PlayResult::countInCancelled;
    }

    const auto result = engine.playSong (transport::countInSecondsForId (countInId), loopSwitch, loopStart, loopEnd);
    countInPending = result == BackingTrackPlayer::PlayResult::countingIn;
    return result;
}

void PracticeTransport::stop()
{
    countInPending = false;
    engine.stopSong(); // cancels the engine's count-in too
}

void PracticeTransport::markA()
{
    loopStart = engine.getSongPosition();

    if (! (loopStart < loopEnd))
        loopEnd = engine.getSongLength();
}

void PracticeTransport::markB()
{
    loopEnd = engine.getSongPosition();

    if (! (loopStart < loopEnd))
        loopStart = 0.0;
}

std::pair<double, double> PracticeTransport::getLoopRange() const noexcept
{
    if (loopSwitch)
        return { loopStart, loopEnd };

    return { 0.0, 0.0 };
}

void PracticeTransport::refreshLoop()
{
    if (countInPending && engine.takeCountInDone())
        countInPending = false;

    engine.setLoop (isLoopActive(), loopStart, loopEnd);
}

juce::String PracticeTransport::playCaption() const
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

void PracticeTransport::cancelCountIn() noexcept
{
    countInPending = false;
    engine.cancelCountIn();
}
