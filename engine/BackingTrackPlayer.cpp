#include "engine/BackingTrackPlayer.h"

#include "core/RegularFileRead.h"
#include "engine/Metronome.h"
#include "engine/SongFormats.h"

#include <algorithm>
#include <cmath>

namespace
{
// Long enough for any decoder to catch up, short enough that a stuck read-ahead cannot hang a render.
constexpr juce::uint32 offlineWaitMs = 10000;
constexpr int maxSongChannels = 2;
constexpr std::uint32_t generationMask = 0x7fffffffu;

/** a is an older generation than b (generations wrap around). */
bool isOlder (std::uint32_t a, std::uint32_t b) noexcept
{
    const auto ahead = (b - a) & generationMask;
    return ahead != 0 && ahead < (generationMask >> 1);
}
} // namespace

//==============================================================================
BackingTrackPlayer::BackingTrackPlayer (Metronome& countIn) : metronome (countIn)
{
    songs::registerSongFormats (formatManager);
    readAhead = std::make_unique<SongReadAhead> (readAheadThread, SongReadAhead::LoopSettings { loopOn, loopA, loopB });
    following = readAhead->request();
    publishedGeneration.store (following.generation);
    readAheadThread.startThread();
}

BackingTrackPlayer::~BackingTrackPlayer()
{
    readAhead.reset();
    readAheadThread.stopThread (3000);
}

//==============================================================================
void BackingTrackPlayer::setPlaying (bool shouldPlay) noexcept
{
    auto state = transportState.load();
    while (! transportState.compare_exchange_weak (state, ((state + 2u) & ~1u) | (shouldPlay ? 1u : 0u)))
    {
    }
}

bool BackingTrackPlayer::streamFinished() const noexcept
{
    return endedGeneration.load() == readAhead->request().generation;
}

bool BackingTrackPlayer::loadSong (const juce::File& file)
{
    // A FIFO or a device under a song's name would block the open for ever.
    if (! settings::isRegularFile (file))
        return false;
    return loadReader (std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (file)));
}

bool BackingTrackPlayer::loadReader (std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0) || reader->numChannels == 0)
        return false;

    const double rate = reader->sampleRate;
    const auto frames = reader->lengthInSamples;

    // Cancelled first, so that a count-in ending right now cannot start the song being replaced;
    // the stop is a request, the audio thread fades the old song out on its own time.
    metronome.cancelCountIn();
    setPlaying (false);

    fileSampleRate = rate;
    songRate.store (rate);
    songFrames.store (frames);
    songSerial.store (readAhead->setSong (std::move (reader)));
    loadedLength.store ((double) frames / rate);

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

    // In tape mode the ring holds the file's own frames: the speed is only the rate conversion's
    // ratio, so a change continues from the same position, playing or not, without a gap.
    // Stretched frames are decoded again from the current position at the new speed.
    const double s = juce::jlimit (minSpeed, maxSpeed, newSpeed);
    readAhead->stretchSpeed.store (s);
    if (speed.exchange (s) != s && keepPitch.load())
        seekSong (songPosition());
}

void BackingTrackPlayer::setKeepPitch (bool shouldKeepPitch)
{
    if (keepPitch.exchange (shouldKeepPitch) == shouldKeepPitch)
        return;
    readAhead->keepPitch.store (shouldKeepPitch);
    seekSong (songPosition()); // decoded again from here in the other mode
}

void BackingTrackPlayer::seekSong (double songSeconds)
{
    if (std::isnan (songSeconds) || ! hasSong())
        return;

    const double t = juce::jlimit (0.0, loadedLength.load(), songSeconds);
    readAhead->requestSeek (SongReadAhead::frameOf (t, fileSampleRate, songFrames.load()));
}

double BackingTrackPlayer::songPosition() const
{
    if (! hasSong())
        return 0.0;

    // A seek that the audio thread has not followed yet is where the song is.
    const auto r = readAhead->request();
    if (! r.jump && r.generation != publishedGeneration.load())
        return (double) r.frame / fileSampleRate;

    return publishedPosition.load();
}

BackingTrackPlayer::PlayResult BackingTrackPlayer::playSong (int countInSeconds, bool loopSwitchOn, double loopStart,
                                                             double loopEnd)
{
    if (metronome.isCountingIn())
    {
        metronome.cancelCountIn();
        return PlayResult::countInCancelled;
    }

    if (isPlaying())
    {
        setPlaying (false);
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

    if (streamFinished())
        seekSong (0.0);

    setPlaying (true);
    return PlayResult::started;
}

void BackingTrackPlayer::stopSong()
{
    // The count-in first, then the state: a start that the audio thread has already decided
    // fails its compare-exchange against the new state.
    metronome.cancelCountIn();
    setPlaying (false);
    seekSong (0.0);
}

//==============================================================================
void BackingTrackPlayer::prepareToPlay (int blockSize, double sampleRate)
{
    blockSize = juce::jmax (1, blockSize);

    if (musicBuffer.getNumChannels() != maxSongChannels || musicBuffer.getNumSamples() != blockSize)
        musicBuffer.setSize (maxSongChannels, blockSize);

    musicBuffer.clear();
    musicDirtyFrames = 0;
    musicLeft = musicBuffer.getReadPointer (0);
    musicRight = musicBuffer.getReadPointer (1);
    blockRendered = false;

    if (sampleRate > 0.0)
        deviceSampleRate = sampleRate;

    // Nothing in the rate conversion depends on the device rate beyond its ratio, which every
    // block computes afresh; only the filters start again.
    filters = {};
    lastRatio = 0.0;

    smoothedVolume = 0.0f;
    smoothingFactor = (float) (1.0 - std::exp (-1.0 / (0.005 * deviceSampleRate)));

    // The engine's frame clock starts again: the song's place on it is told afresh.
    clockBroken = true;
    reportedSpeed = 0.0;
}

void BackingTrackPlayer::releaseResources() {}

bool BackingTrackPlayer::waitUntilBuffered (int numFrames, int timeoutMs)
{
    if (! hasSong())
        return true;

    // A seek the audio thread has not followed yet: the ring may be full of frames from before
    // it, which only the next block drops, so the decoder could not go on while this waits. That
    // block waits for the new frames itself.
    const auto request = readAhead->request();
    if (! request.jump && request.generation != publishedGeneration.load())
        return true;

    // What the rate conversion pulls for one block, with its few frames of look-ahead.
    const double ratio = fileSampleRate * speed.load() / deviceSampleRate;
    const int needed = (int) std::ceil (juce::jmax (0, numFrames) * ratio) + 8;
    const auto r = readAhead->request();
    const auto from = std::max<juce::int64> (r.frame, (juce::int64) std::floor (songPosition() * fileSampleRate));
    bool ok = readAhead->waitForFrames (from, needed, timeoutMs);

    // With a loop on, the jump at B must find A decoded, as it would on a device.
    const double a = loopA.load();
    if (loopOn.load() && loopB.load() > a)
    {
        const auto aFrame = SongReadAhead::frameOf (a, fileSampleRate, songFrames.load());
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
        const double step = keepPitch.load() ? speed.load() : 1.0;
        while (aFrame < songFrames.load() && ! readAhead->hasLoopCache (songSerial.load(), aFrame, step))
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;
            readAhead->waitForProgress (1);
        }
    }
    return ok;
}

//==============================================================================
bool BackingTrackPlayer::offlineWaitExpired (juce::uint32& deadline) noexcept
{
    // Offline only (never with a device): wait for the decoder instead of playing a gap.
    if (! waitForReadAhead.load (std::memory_order_relaxed))
        return true;
    const auto now = juce::Time::getMillisecondCounter();
    if (deadline == 0)
        deadline = now + offlineWaitMs;
    if (now >= deadline)
        return true;
    readAhead->waitForProgress (1);
    return false;
}

void BackingTrackPlayer::restartAt (juce::int64 frame) noexcept
{
    blockOffset = 0;
    cacheOffset = 0;
    atEnd = false;
    segmentStart = frame;
    x0Frame = (double) frame - 2.0 * activeStep;
    pendingAdvance = 2;
    alpha = 0.0;
    x0Left = x0Right = x1Left = x1Right = 0.0f;
}

void BackingTrackPlayer::adoptRequest() noexcept
{
    const auto r = readAhead->request();
    if (r.generation == following.generation)
        return;

    // A command of the message thread (a seek, a stop, a new song): follow it from its frame.
    following = r;
    activeSong = songSerial.load();
    activeRate = songRate.load();
    activeFrames = songFrames.load();
    activeKeepPitch = readAhead->keepPitch.load();
    activeStep = activeKeepPitch ? readAhead->stretchSpeed.load() : 1.0;
    readAhead->releaseLoopCache (cache);
    cache = nullptr;
    seamFrames = seamPosition = 0;
    filters = {};
    restartAt (std::clamp<juce::int64> (r.frame, 0, activeFrames));
    clockBroken = true;
    publishPosition();
}

void BackingTrackPlayer::jumpToLoopStart (double a) noexcept
{
    const auto aFrame = SongReadAhead::frameOf (a, activeRate, activeFrames);

    // The old stream's next frames, to fade out under A's. Nothing to fade before the first frame.
    seamFrames = 0;
    seamPosition = 0;
    if (x0Frame >= (double) segmentStart - 1.0e-9)
    {
        const int wanted = std::min (maxSeamFrames, (int) std::lround (loopSeamFadeSeconds * activeRate));
        if (wanted >= 2)
        {
            seamLeft[0] = x0Left;
            seamRight[0] = x0Right;
            seamLeft[1] = x1Left;
            seamRight[1] = x1Right;
            for (int k = 2; k < wanted; ++k)
            {
                float l = 0.0f, r = 0.0f;
                if (pull (l, r) != Pull::frame)
                    l = r = 0.0f; // past the end of the song or a gap: fade from silence
                seamLeft[(size_t) k] = l;
                seamRight[(size_t) k] = r;
            }
            seamFrames = wanted;
        }
    }

    readAhead->releaseLoopCache (cache);
    cache = readAhead->claimLoopCache (activeSong, aFrame, activeStep);
    for (juce::uint32 deadline = 0; cache == nullptr && aFrame < activeFrames && ! offlineWaitExpired (deadline);)
        cache = readAhead->claimLoopCache (activeSong, aFrame, activeStep);

    // The ring goes on behind the cached frames.
    const auto ringFrom = cache == nullptr    ? aFrame
                          : cache->reachesEnd ? activeFrames
                                              : aFrame + (juce::int64) std::llround (cache->frames * activeStep);
    bool ok = false;
    const auto next = readAhead->requestJump (following, ringFrom, ok);

    if (! ok)
    {
        // A command came in meanwhile: it wins.
        readAhead->releaseLoopCache (cache);
        cache = nullptr;
        adoptRequest();
        return;
    }

    following = next;
    restartAt (aFrame);
    clockBroken = true;
    loopJumps.fetch_add (1, std::memory_order_relaxed);
    if (cache != nullptr)
        cachedLoopJumps.fetch_add (1, std::memory_order_relaxed);
}

BackingTrackPlayer::Pull BackingTrackPlayer::pullFromRing (float& left, float& right) noexcept
{
    juce::uint32 deadline = 0;

    for (;;)
    {
        const auto* b = readAhead->nextBlock();

        if (b == nullptr)
        {
            if (offlineWaitExpired (deadline))
                return Pull::empty;
            continue;
        }

        if (b->generation != following.generation)
        {
            if (! isOlder (b->generation, following.generation))
                return Pull::empty; // decoded for a command this block has not followed yet

            readAhead->popBlock();
            blockOffset = 0;
            continue;
        }

        if (blockOffset >= b->frames)
        {
            const bool end = b->endOfSong;
            readAhead->popBlock();
            blockOffset = 0;
            if (end)
                return Pull::end;
            continue;
        }

        left = b->left[(size_t) blockOffset];
        right = b->right[(size_t) blockOffset];
        ++blockOffset;
        return Pull::frame;
    }
}

BackingTrackPlayer::Pull BackingTrackPlayer::pull (float& left, float& right) noexcept
{
    if (atEnd)
        return Pull::end;

    Pull result = Pull::frame;

    if (cache != nullptr && cacheOffset < cache->frames)
    {
        left = cache->left[(size_t) cacheOffset];
        right = cache->right[(size_t) cacheOffset];
        ++cacheOffset;
    }
    else
    {
        if (cache != nullptr)
        {
            const bool end = cache->reachesEnd;
            readAhead->releaseLoopCache (cache);
            cache = nullptr;
            if (end)
            {
                atEnd = true;
                return Pull::end;
            }
        }

        result = pullFromRing (left, right);
        if (result == Pull::end)
            atEnd = true;
        if (result != Pull::frame)
            return result;
    }

    if (seamPosition < seamFrames)
    {
        const float w =
            (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (seamPosition + 1) / (seamFrames + 1)));
        left = seamLeft[(size_t) seamPosition] * (1.0f - w) + left * w;
        right = seamRight[(size_t) seamPosition] * (1.0f - w) + right * w;
        ++seamPosition;
    }

    return result;
}

int BackingTrackPlayer::resample (float* left, float* right, int numFrames, double ratio) noexcept
{
    if (ratio != lastRatio)
    {
        // The framework resampler's two-pole low-pass at the lower of the two Nyquist limits.
        const double proportionalRate = ratio > 1.0 ? 0.5 / ratio : 0.5 * ratio;
        const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax (0.001, proportionalRate));
        const double nSquared = n * n;
        const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);
        coefficients = { c1,
                         c1 * 2.0,
                         c1,
                         1.0,
                         c1 * 2.0 * (1.0 - nSquared),
                         c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared) };
        lastRatio = ratio;
    }

    auto filter = [this] (float in, FilterState& fs) noexcept
    {
        double out = coefficients[0] * in + coefficients[1] * fs.x1 + coefficients[2] * fs.x2 -
                     coefficients[4] * fs.y1 - coefficients[5] * fs.y2;
        if (! (out < -1.0e-8 || out > 1.0e-8))
            out = 0.0;
        fs.x2 = fs.x1;
        fs.x1 = in;
        fs.y2 = fs.y1;
        fs.y1 = out;
        return (float) out;
    };

    const bool filterBefore = ratio > 1.0001;
    int produced = 0;

    for (; produced < numFrames; ++produced)
    {
        bool stalled = false;

        while (pendingAdvance > 0)
        {
            float l = 0.0f, r = 0.0f;
            if (pull (l, r) != Pull::frame)
            {
                stalled = true;
                break;
            }
            if (filterBefore)
            {
                l = filter (l, filters[0]);
                r = filter (r, filters[1]);
            }
            x0Left = x1Left;
            x0Right = x1Right;
            x1Left = l;
            x1Right = r;
            x0Frame += activeStep;
            --pendingAdvance;
        }

        if (stalled)
            break;

        const float a = (float) alpha;
        left[produced] = x0Left + a * (x1Left - x0Left);
        right[produced] = x0Right + a * (x1Right - x0Right);

        alpha += ratio;
        const int advance = (int) alpha;
        alpha -= advance;
        pendingAdvance += advance;
    }

    if (ratio < 0.9999)
    {
        for (int i = 0; i < produced; ++i)
        {
            left[i] = filter (left[i], filters[0]);
            right[i] = filter (right[i], filters[1]);
        }
    }
    else if (ratio <= 1.0001 && produced > 0)
    {
        // Kept stoked with the last frames, so that the filter starts without a jump.
        float* channels[2] = { left, right };
        for (int c = 0; c < 2; ++c)
        {
            auto& fs = filters[(size_t) c];
            const float last = channels[c][produced - 1];
            if (produced > 1)
                fs.y2 = fs.x2 = channels[c][produced - 2];
            else
            {
                fs.y2 = fs.y1;
                fs.x2 = fs.x1;
            }
            fs.y1 = fs.x1 = last;
        }
    }

    return produced;
}

double BackingTrackPlayer::followedPosition() const noexcept
{
    double frame = x0Frame + ((double) pendingAdvance + alpha) * activeStep;
    if (atEnd)
        frame = (double) activeFrames;
    frame = juce::jlimit ((double) juce::jmin (segmentStart, activeFrames), (double) activeFrames, frame);
    return frame / activeRate;
}

void BackingTrackPlayer::publishPosition() noexcept
{
    publishedPosition.store (followedPosition());
    publishedGeneration.store (following.generation);
}

void BackingTrackPlayer::setBlockClock (double songSeconds, double speedNow) noexcept
{
    // Only a break in the run is told: between two changes the frames count the song on.
    if (! clockBroken && speedNow == reportedSpeed)
        return;
    blockClock.changed = true;
    blockClock.songSeconds = songSeconds;
    blockClock.speed = speedNow;
    reportedSpeed = speedNow;
    clockBroken = false;
}

void BackingTrackPlayer::dropStaleBlocks() noexcept
{
    // Blocks decoded for positions left behind go at once, so that the read-ahead thread can
    // refill the ring: during a count-in, and while a loop jump plays from the cached A.
    while (const auto* stale = readAhead->nextBlock())
    {
        if (! isOlder (stale->generation, following.generation))
            break;
        readAhead->popBlock();
        blockOffset = 0;
    }
}

//==============================================================================
bool BackingTrackPlayer::renderBlock (int numFrames) noexcept
{
    blockRendered = false;
    blockHasSong = false;
    blockClock.changed = false;
    blockVolume = musicVolume.load (std::memory_order_relaxed);

    if (numFrames < 0 || numFrames > musicBuffer.getNumSamples())
        return false;

    const bool loaded = hasSong();
    auto state = transportState.load();

    // Start after a count-in. A command that lands from here on changes the state word, so the
    // compare-exchange below fails and the command wins.
    if (loaded && metronome.takeStartPending())
    {
        if (beforeCountInStart != nullptr)
            beforeCountInStart (beforeCountInStartContext);

        if (transportState.compare_exchange_strong (state, state | 1u))
        {
            state |= 1u;
            adoptRequest();
            if (atEnd)
            {
                bool ok = false;
                const auto next = readAhead->requestJump (following, 0, ok);
                if (ok)
                {
                    following = next;
                    restartAt (0);
                }
                else
                {
                    adoptRequest();
                }
            }
        }
    }

    // Only frames a resample wrote since the last clear can hold anything: a block without
    // song leaves the buffer all zeros, and clearing it again would change nothing.
    float* left = musicBuffer.getWritePointer (0);
    float* right = musicBuffer.getWritePointer (1);
    if (musicDirtyFrames > 0)
    {
        juce::FloatVectorOperations::clear (left, musicDirtyFrames);
        juce::FloatVectorOperations::clear (right, musicDirtyFrames);
        musicDirtyFrames = 0;
    }
    musicLeft = left;
    musicRight = right;
    blockRendered = true;

    const bool playing = loaded && (state & 1u) != 0;
    const double speedNow = speed.load (std::memory_order_relaxed);

    if (! playing)
    {
        // A pause or stop fades the song out over this one block, then follows any seek.
        const bool fading = playedLastBlock && numFrames > 0;
        if (fading)
        {
            musicDirtyFrames = numFrames;
            const int produced =
                resample (left, right, numFrames, activeRate * (activeKeepPitch ? 1.0 : speedNow) / deviceSampleRate);
            for (int i = 0; i < produced; ++i)
            {
                const float g = 1.0f - (float) (i + 1) / (float) numFrames;
                left[i] *= g;
                right[i] *= g;
            }
            publishPosition();
            blockHasSong = produced > 0;
        }
        if (reportedSpeed != 0.0)
        {
            // Where the song stands still (after the fade-out): a play from here continues.
            clockBroken = true;
            setBlockClock (followedPosition(), 0.0);
        }
        if (! fading)
        {
            adoptRequest();
            dropStaleBlocks();
        }

        playedLastBlock = false;
        return false;
    }

    adoptRequest();

    const double a = loopA.load();
    const double b = loopB.load();
    const bool looping = loopOn.load() && b > a;

    if (looping && x0Frame + ((double) pendingAdvance + alpha) * activeStep >=
                       (double) SongReadAhead::frameOf (b, activeRate, activeFrames))
        jumpToLoopStart (a);

    dropStaleBlocks();
    // With kept pitch the frames were stretched at the read-ahead's speed, which is the one heard.
    setBlockClock (followedPosition(), activeKeepPitch ? activeStep : speedNow);
    const double ratio = activeRate * (activeKeepPitch ? 1.0 : speedNow) / deviceSampleRate;
    musicDirtyFrames = std::max (musicDirtyFrames, numFrames);
    const int produced = numFrames > 0 ? resample (left, right, numFrames, ratio) : 0;
    if (produced < numFrames && ! atEnd)
        emptyRingBlocks.fetch_add (1, std::memory_order_relaxed);
    blockHasSong = produced > 0;

    bool stillPlaying = true;

    if (atEnd)
    {
        if (looping)
        {
            // A loop whose B is the end of the song: the next block starts at A.
            jumpToLoopStart (a);
        }
        else if (transportState.compare_exchange_strong (state, state & ~1u))
        {
            endedGeneration.store (following.generation);
            stillPlaying = false;
        }
    }

    publishPosition();
    playedLastBlock = stillPlaying;
    return stillPlaying;
}
