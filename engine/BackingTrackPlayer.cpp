#include "engine/BackingTrackPlayer.h"

#include "engine/Metronome.h"
#include "engine/SongFormats.h"

#include <cmath>
#include <thread>

namespace
{
// Long enough for any decoder to catch up, short enough that a stuck read-ahead cannot hang a render.
constexpr juce::uint32 offlineWaitMs = 10000;
constexpr int maxSongChannels = 2;
} // namespace

/** The read-ahead buffer in front of the reader source. It is the framework's buffering source
    that the transport would otherwise create itself; owning it lets an offline render wait for
    the decoder instead of playing a cache miss as silence. */
class BackingTrackPlayer::ReadAheadSource : public juce::BufferingAudioSource
{
public:
    ReadAheadSource (juce::PositionableAudioSource* source, juce::TimeSliceThread& thread,
                     const std::atomic<bool>& shouldWait)
        : juce::BufferingAudioSource (source, thread, false, readAheadFrames, maxSongChannels), waitFlag (shouldWait)
    {
    }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        if (waitFlag.load (std::memory_order_relaxed))
            waitForNextAudioBlockReady (info, offlineWaitMs);

        juce::BufferingAudioSource::getNextAudioBlock (info);
    }

private:
    const std::atomic<bool>& waitFlag;
};

//==============================================================================
BackingTrackPlayer::BackingTrackPlayer (Metronome& countIn) : metronome (countIn)
{
    songs::registerSongFormats (formatManager);
    readAheadThread.startThread();
}

BackingTrackPlayer::~BackingTrackPlayer()
{
    transport.setSource (nullptr);
    readAhead.reset();
    readerSource.reset();
    readAheadThread.stopThread (3000);
}

//==============================================================================
void BackingTrackPlayer::attachSource()
{
    readAhead = std::make_unique<ReadAheadSource> (readerSource.get(), readAheadThread, waitForReadAhead);
    // The read-ahead is already in front of the source, so the transport gets none of its own.
    transport.setSource (readAhead.get(), 0, nullptr, fileSampleRate * speed.load(), maxSongChannels);
}

void BackingTrackPlayer::detachSource()
{
    transport.setSource (nullptr);
    readAhead.reset();
}

namespace
{
/** Keeps the audio thread's song step out of the transport while the message thread replaces its
    source: the framework locks the source exchange, but not the position and stream-end calls that
    the step makes. Only the message thread waits here, never the audio thread. */
struct ScopedSourceSwap
{
    ScopedSourceSwap (std::atomic<bool>& swappingFlag, const std::atomic<bool>& audioStepFlag) : swapping (swappingFlag)
    {
        swapping.store (true);

        while (audioStepFlag.load())
            std::this_thread::yield();
    }

    ~ScopedSourceSwap() { swapping.store (false); }

    std::atomic<bool>& swapping;
};
} // namespace

bool BackingTrackPlayer::loadSong (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0) || reader->numChannels == 0)
        return false;

    const double rate = reader->sampleRate;
    const double length = (double) reader->lengthInSamples / rate;
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    // Cancelled first too, so that a count-in ending right now cannot start the song being replaced.
    metronome.cancelCountIn();
    transport.stop();

    {
        const ScopedSourceSwap swap (swappingSource, inAudioStep);
        detachSource();
        readerSource = std::move (newSource);
        fileSampleRate = rate;
        attachSource();
        transport.setPosition (0.0);
        loadedLength.store (length);
    }

    metronome.cancelCountIn();
    loopOn.store (false);
    loopA.store (0.0);
    loopB.store (0.0);
    return true;
}

void BackingTrackPlayer::setSpeed (double newSpeed)
{
    if (std::isnan (newSpeed))
        return;

    const double s = juce::jlimit (minSpeed, maxSpeed, newSpeed);

    if (s == speed.load())
        return;

    if (! hasSong())
    {
        speed.store (s);
        return;
    }

    const double position = songPosition();
    const bool wasPlaying = transport.isPlaying();
    transport.stop();

    {
        const ScopedSourceSwap swap (swappingSource, inAudioStep);
        detachSource();
        speed.store (s);
        attachSource();
    }

    seekSong (position);

    if (wasPlaying)
        transport.start();
}

void BackingTrackPlayer::seekTransport (double songSeconds) noexcept
{
    const double t = juce::jlimit (0.0, loadedLength.load(), songSeconds);
    transport.setPosition (t / speed.load());
}

void BackingTrackPlayer::seekSong (double songSeconds)
{
    if (std::isnan (songSeconds))
        return;

    seekTransport (songSeconds);
}

double BackingTrackPlayer::songPosition() const
{
    // The read-ahead's position is in file frames, so this is the transport position times the
    // speed without the transport's rounding to device frames.
    if (readAhead == nullptr)
        return 0.0;

    return (double) readAhead->getNextReadPosition() / fileSampleRate;
}

BackingTrackPlayer::PlayResult BackingTrackPlayer::playSong (int countInSeconds, bool loopSwitchOn, double loopStart,
                                                             double loopEnd)
{
    if (metronome.isCountingIn())
    {
        metronome.cancelCountIn();
        return PlayResult::countInCancelled;
    }

    if (transport.isPlaying())
    {
        transport.stop();
        return PlayResult::paused;
    }

    if (songLength() <= 0.0)
        return PlayResult::nothingLoaded;

    if (loopSwitchOn && loopEnd > loopStart)
    {
        const double position = songPosition();

        if (position < loopStart || position >= loopEnd)
            seekSong (loopStart);
    }

    if (countInSeconds > 0)
    {
        metronome.requestCountIn (countInSeconds);
        return PlayResult::countingIn;
    }

    if (transport.hasStreamFinished())
        transport.setPosition (0.0);

    transport.start();
    return PlayResult::started;
}

void BackingTrackPlayer::stopSong()
{
    metronome.cancelCountIn();
    transport.stop();
    transport.setPosition (0.0);
}

//==============================================================================
void BackingTrackPlayer::prepareToPlay (int blockSize, double sampleRate)
{
    blockSize = juce::jmax (1, blockSize);

    if (musicBuffer.getNumChannels() != maxSongChannels || musicBuffer.getNumSamples() != blockSize)
        musicBuffer.setSize (maxSongChannels, blockSize);

    musicBuffer.clear();
    musicLeft = musicBuffer.getReadPointer (0);
    musicRight = musicBuffer.getReadPointer (1);
    blockRendered = false;

    transport.prepareToPlay (blockSize, sampleRate);
    deviceSampleRate = sampleRate;

    smoothedVolume = 0.0f;
    smoothingFactor = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
}

bool BackingTrackPlayer::waitUntilBuffered (int numFrames, int timeoutMs)
{
    if (readAhead == nullptr)
        return true;

    // What the resampler pulls for one block, with its few frames of look-ahead.
    const double ratio = fileSampleRate * speed.load() / deviceSampleRate;
    const int needed = (int) std::ceil (juce::jmax (0, numFrames) * ratio) + 8;
    return readAhead->waitForNextAudioBlockReady (juce::AudioSourceChannelInfo (nullptr, 0, needed),
                                                  (juce::uint32) juce::jmax (0, timeoutMs));
}

void BackingTrackPlayer::releaseResources()
{
    transport.releaseResources();
}

//==============================================================================
bool BackingTrackPlayer::renderBlock (int numFrames) noexcept
{
    blockRendered = false;
    blockHasSong = false;
    blockVolume = musicVolume.load (std::memory_order_relaxed);

    if (numFrames < 0 || numFrames > musicBuffer.getNumSamples())
        return false;

    inAudioStep.store (true);

    if (swappingSource.load())
    {
        inAudioStep.store (false);
        return false;
    }

    const bool loaded = hasSong();

    if (loaded && metronome.countInRequest.load() == 0 && metronome.countInRemaining.load() == 0 &&
        metronome.startPending.exchange (false))
    {
        if (transport.hasStreamFinished())
            transport.setPosition (0.0);

        transport.start();
    }

    musicBuffer.clear (0, numFrames);

    const double a = loopA.load();
    const double b = loopB.load();
    const bool looping = loaded && loopOn.load() && b > a;
    const bool wasPlaying = transport.isPlaying();

    if (looping && wasPlaying && songPosition() >= b)
        seekTransport (a);

    // Without a song the buffer stays silent, and the transport's lock is not taken.
    if (loaded && numFrames > 0)
    {
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&musicBuffer, 0, numFrames));
        blockHasSong = true;
    }

    // A loop whose B is the end of the song (the default after "Marcar A") would otherwise never
    // jump: the transport stops itself at the end of the stream before a block can start at B.
    if (looping && wasPlaying && ! transport.isPlaying() && transport.hasStreamFinished())
    {
        seekTransport (a);
        transport.start();
    }

    const bool playing = transport.isPlaying();
    inAudioStep.store (false);

    musicLeft = musicBuffer.getReadPointer (0);
    musicRight = musicBuffer.getReadPointer (1);
    blockRendered = true;
    return playing;
}
