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
    if (! player.loadSong (file))
        return false;

    loopStart = 0.0;
    loopEnd = player.songLength();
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

    const auto result = player.playSong (transport::countInSecondsForId (countInId), loopSwitch, loopStart, loopEnd);
    countInPending = result == BackingTrackPlayer::PlayResult::countingIn;
    return result;
}

void PracticeTransport::stop()
{
    countInPending = false;
    player.stopSong(); // cancels the engine's count-in too
}

void PracticeTransport::markA()
{
    loopStart = player.songPosition();

    if (! (loopStart < loopEnd))
        loopEnd = player.songLength();
}

void PracticeTransport::markB()
{
    loopEnd = player.songPosition();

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
    if (countInPending && metronome.countInDone.exchange (false))
        countInPending = false;

    player.loopA.store (loopStart);
    player.loopB.store (loopEnd);
    player.loopOn.store (isLoopActive());
}

juce::String PracticeTransport::playCaption() const
{
    if (countInPending)
    {
        // Until the audio thread takes the request, the whole count-in is still ahead.
        const int requested = metronome.countInRequest.load();
        return transport::countInCaption (requested > 0 ? requested : metronome.countInRemaining.load());
    }

    // Between the count-in's end and the audio thread's start of the song the song is as good
    // as playing; "Play" there would flash for one tick.
    return player.isPlaying() || metronome.startPending.load() ? transport::pauseText : transport::playText;
}

void PracticeTransport::cancelCountIn() noexcept
{
    countInPending = false;
    metronome.cancelCountIn();
}
