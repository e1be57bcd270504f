#include "engine/SongReadAhead.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr std::uint32_t generationMask = 0x7fffffffu;
// The audio thread cannot wake this thread (that takes a lock), so while it reads, a loop
// jump it asks for is seen this soon; the loop cache covers far more than that.
constexpr int readingWaitMs = 4;
// A song nobody reads: a start after a count-in is seen this soon, within the count-in.
constexpr int unreadWaitMs = 25;
// No song: the thread's longest wait; setSong and requestSeek wake it at once.
constexpr int noSongWaitMs = 500;
// Reading counts as going on for this long after the last block was taken.
constexpr juce::uint32 readingLingerMs = 200;
} // namespace

SongReadAhead::SongReadAhead (juce::TimeSliceThread& t, LoopSettings loopSettings) : thread (t), loop (loopSettings)
{
    blocks.resize ((size_t) ringBlocks);
    for (auto& c : caches)
    {
        c.left.assign ((size_t) loopCacheFrames, 0.0f);
        c.right.assign ((size_t) loopCacheFrames, 0.0f);
    }
    feedLeft.assign ((size_t) blockFrames, 0.0f);
    feedRight.assign ((size_t) blockFrames, 0.0f);
    dropLeft.assign ((size_t) blockFrames, 0.0f);
    dropRight.assign ((size_t) blockFrames, 0.0f);
    parkLeft.assign ((size_t) blockFrames, 0.0f);
    parkRight.assign ((size_t) blockFrames, 0.0f);
    // Comes last: the thread may call useTimeSlice at once, and that needs the buffers sized
    // above.
    thread.addTimeSliceClient (this);
}

SongReadAhead::~SongReadAhead()
{
    // Waits for a running slice to finish, so no callback touches the members while they are
    // destroyed.
    thread.removeTimeSliceClient (this);
}

juce::int64 SongReadAhead::frameOf (double seconds, double rate, juce::int64 length) noexcept
{
    // Infinity and NaN give frame 0 too, which keeps them away from llround, whose result for them
    // is unspecified.
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;
    // For example, 1.5 s at 44100 Hz is frame 66150; a time past the end gives length itself, one
    // past the last frame.
    return std::min (length, (juce::int64) std::llround (seconds * rate));
}

std::uint64_t SongReadAhead::pack (const Request& r) noexcept
{
    // Bits 0 to 31 hold the frame, bit 32 the jump flag and bits 33 to 63 the generation:
    // generation 3, a jump, frame 100 packs to 0x700000064. One word lets all three change in a
    // single atomic step. The frame is clamped so that it can't spill into the flag; the limit is
    // over 24 hours at 48 kHz.
    const auto frame = (std::uint64_t) (std::uint32_t) std::clamp<juce::int64> (r.frame, 0, 0xffffffffLL);
    return ((std::uint64_t) (r.generation & generationMask) << 33) | ((std::uint64_t) (r.jump ? 1 : 0) << 32) | frame;
}

SongReadAhead::Request SongReadAhead::unpack (std::uint64_t word) noexcept
{
    Request r;
    r.generation = (std::uint32_t) (word >> 33) & generationMask;
    r.jump = ((word >> 32) & 1u) != 0;
    r.frame = (juce::int64) (word & 0xffffffffu);
    return r;
}

//==============================================================================
int SongReadAhead::setSong (std::unique_ptr<juce::AudioFormatReader> newReader)
{
    int serial = 0;
    {
        // The song and the request that starts it change together, so that the read-ahead thread
        // never decodes the new generation from the old file.
        const std::lock_guard<std::mutex> lock (songLock);
        pendingReader = std::move (newReader);
        serial = pendingSerial = nextSerial++;
        auto expected = requestWord.load();
        Request next;
        do
        {
            next = Request { (unpack (expected).generation + 1) & generationMask, false, 0 };
        } while (! requestWord.compare_exchange_weak (expected, pack (next)));
    }
    thread.moveToFrontOfQueue (this); // notify alone would wait for the slice it asked for
    return serial;
}

std::uint32_t SongReadAhead::requestSeek (juce::int64 frame) noexcept
{
    auto expected = requestWord.load();
    Request next;
    do
    {
        next = Request { (unpack (expected).generation + 1) & generationMask, false, frame };
    } while (! requestWord.compare_exchange_weak (expected, pack (next)));
    thread.moveToFrontOfQueue (this); // notify alone would wait for the slice it asked for
    return next.generation;
}

// Tries only once, unlike requestSeek: the jump holds only if the request is still the one the
// caller acted on, so a seek or new song that came in between wins. On failure the exchange has
// put the current word into word, and that request is returned. The thread is not notified; it
// finds the jump after its idle wait at the latest, if it was idle.
SongReadAhead::Request SongReadAhead::requestJump (const Request& expected, juce::int64 frame, bool& ok) noexcept
{
    auto word = pack (expected);
    const Request next { (expected.generation + 1) & generationMask, true, frame };
    ok = requestWord.compare_exchange_strong (word, pack (next));
    return ok ? next : unpack (word);
}

//==============================================================================
const SongReadAhead::Block* SongReadAhead::nextBlock() const noexcept
{
    // Only the consumer moves read, so a relaxed load is enough for it. The acquire load of
    // written pairs with the release in fillRing and makes the block's contents visible. The
    // pointer holds until popBlock.
    const auto r = read.load (std::memory_order_relaxed);
    if (written.load (std::memory_order_acquire) == r)
        return nullptr;
    return &blocks[(size_t) (r % (std::uint32_t) ringBlocks)];
}

void SongReadAhead::popBlock() noexcept
{
    // Gives the slot back to fillRing, which may overwrite it at once. A plain load and store
    // suffices because there is a single consumer.
    read.store (read.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

// Moves a matching cache from ready to inUse. The read-ahead thread frees only ready caches, so
// the frames stay put until releaseLoopCache.
SongReadAhead::LoopCache* SongReadAhead::claimLoopCache (int song, juce::int64 frame, double step) noexcept
{
    for (auto& c : caches)
    {
        int expected = LoopCache::ready;
        if (c.state.load (std::memory_order_acquire) != LoopCache::ready || c.song != song || c.start != frame)
            continue;
        if (! c.state.compare_exchange_strong (expected, LoopCache::inUse))
            continue;
        // Owned now; it may have been refilled between the look and the claim.
        if (c.song == song && c.start == frame && c.step == step)
            return &c;
        c.state.store (LoopCache::ready, std::memory_order_release);
    }
    return nullptr;
}

bool SongReadAhead::hasLoopCache (int song, juce::int64 frame, double step) const noexcept
{
    // Counts a cache in use as well as a ready one, so true does not promise that a claim will
    // succeed.
    for (auto& c : caches)
        if (c.state.load (std::memory_order_acquire) != LoopCache::free && c.song == song && c.start == frame &&
            c.step == step)
            return true;
    return false;
}

void SongReadAhead::releaseLoopCache (LoopCache* cache) noexcept
{
    // Back to ready, not free, so that the next pass of the loop can claim it again;
    // maintainLoopCache frees it once it no longer matches.
    if (cache != nullptr)
        cache->state.store (LoopCache::ready, std::memory_order_release);
}

//==============================================================================
bool SongReadAhead::waitForFrames (juce::int64 from, int count, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) std::max (0, timeoutMs);

    for (;;)
    {
        const auto r = request();
        // The generation is tested first, since an end position left from an earlier request says
        // nothing about this one. Reaching the song's end counts as enough, or a wait near the end
        // could not succeed.
        const bool decoded =
            decodedGeneration.load() == r.generation && (decodedToEnd.load() || decodedEnd.load() >= from + count);
        if (decoded)
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        // Short waits, so that a request changed meanwhile is picked up on the next turn.
        waitForProgress (1);
    }
}

void SongReadAhead::waitForProgress (int timeoutMs)
{
    thread.moveToFrontOfQueue (this); // notify alone would wait for the slice it asked for
    progress.wait (timeoutMs);
}

void SongReadAhead::published()
{
    progress.signal();
}

//==============================================================================
bool SongReadAhead::takeSong()
{
    // Declared outside the lock's scope, so the replaced reader is destroyed after the lock is
    // released and does not hold up setSong.
    std::unique_ptr<juce::AudioFormatReader> old;
    Request r;
    {
        const std::lock_guard<std::mutex> lock (songLock);
        if (pendingReader != nullptr)
        {
            old = std::move (reader);
            reader = std::move (pendingReader);
            songSerial = pendingSerial;
            songFrames = std::max<juce::int64> (0, reader->lengthInSamples);
            songRate = reader->sampleRate;
            // Forces the restart below, and drops the parked stretch, which was fed from the
            // previous song.
            producingValid = false;
            parked.valid = false;
        }
        // Read under the lock, so the request belongs to the song just adopted.
        r = request();
    }

    if (reader == nullptr)
        return false;

    if (! producingValid || r.generation != producing)
    {
        producing = r.generation;
        producingValid = true;
        // A request past the end is pulled back to songFrames; fillRing then pushes one empty
        // block marked as the end of the song.
        nextFrame = std::clamp<juce::int64> (r.frame, 0, songFrames);
        endPushed = false;
        stretching = keepPitch.load();
        producingStep = stretching ? stretchSpeed.load() : 1.0;
        segmentFrame = nextFrame;
        produced = 0;
        // The parked stretch fits only if the jump lands where the cached frames stop. With A at
        // 48000 and 10000 cached frames at step 0.8, that is song frame 56000.
        if (stretching && r.jump && parked.valid && parked.song == songSerial && parked.step == producingStep
            && nextFrame == parked.start + (juce::int64) std::llround (parked.frames * parked.step))
        {
            // The jump after a stretched loop's cached frames: continue their stretch.
            std::swap (ringStretch, cacheStretch);
            parked.valid = false;
            // Counting goes on from A with the cached frames as already produced, so block
            // positions come from the same rounding as before the jump.
            segmentFrame = parked.start;
            produced = parked.frames;
        }
        else if (stretching)
        {
            startStretch (ringStretch, nextFrame, producingStep);
        }
        // The generation is stored last: once waitForFrames sees it, the two values above already
        // belong to it.
        decodedEnd.store (nextFrame);
        decodedToEnd.store (false);
        decodedGeneration.store (producing);
    }
    return true;
}

int SongReadAhead::useTimeSlice()
{
    if (! takeSong())
        return noSongWaitMs;

    bool busy = fillRing();
    busy = maintainLoopCache() || busy;
    if (busy)
        return 0;

    const auto now = juce::Time::getMillisecondCounter();
    if (const auto r = read.load (std::memory_order_relaxed); r != lastSeenRead)
    {
        lastSeenRead = r;
        lastReadTime = now;
    }
    return now - lastReadTime < readingLingerMs ? readingWaitMs : unreadWaitMs;
}

bool SongReadAhead::fillRing()
{
    bool did = false;

    while (! endPushed)
    {
        const auto w = written.load (std::memory_order_relaxed);
        // The unsigned difference is the number of blocks not yet popped, and stays right when the
        // counters wrap.
        if (w - read.load (std::memory_order_acquire) >= (std::uint32_t) ringBlocks)
            break;
        if (request().generation != producing)
            break; // adopted with the song lock on the next slice

        auto& b = blocks[(size_t) (w % (std::uint32_t) ringBlocks)];
        b.generation = producing;
        b.step = producingStep;
        if (stretching)
        {
            // Worked out from the segment's total and not added up block by block, so rounding
            // errors don't build up: segment 48000 with 1000 frames produced at step 0.75 starts
            // at 48750.
            b.start = segmentFrame + (juce::int64) std::llround ((double) produced * producingStep);
            b.frames = produceStretched (ringStretch, b.left.data(), b.right.data(), blockFrames);
            produced += b.frames;
            // A short block marks the end. If the stretched length fills the last block exactly,
            // an empty block follows to carry the mark; the unstretched branch marks the full
            // block itself.
            b.endOfSong = b.frames < blockFrames;
            nextFrame =
                std::min (songFrames, segmentFrame + (juce::int64) std::llround ((double) produced * producingStep));
        }
        else
        {
            const int n = (int) std::clamp<juce::int64> (songFrames - nextFrame, 0, blockFrames);
            b.start = nextFrame;
            b.frames = n;
            readFrames (nextFrame, n, b.left.data(), b.right.data());
            nextFrame += n;
            b.endOfSong = nextFrame >= songFrames;
        }
        endPushed = b.endOfSong;
        // The release store publishes the block, so every field must be written before it.
        written.store (w + 1, std::memory_order_release);

        // Stored after the block is published, so frames that waitForFrames reports are already in
        // the ring.
        decodedEnd.store (nextFrame);
        decodedToEnd.store (endPushed);
        blocksDecoded.fetch_add (1, std::memory_order_relaxed);
        did = true;
        published();
    }

    return did;
}

bool SongReadAhead::maintainLoopCache()
{
    const double a = loop.a.load();
    const double b = loop.b.load();
    const bool wanted = loop.on.load() && b > a;
    // With the loop off, -1 matches no filled cache, so the pass below frees each ready one.
    const juce::int64 start = wanted ? frameOf (a, songRate, songFrames) : -1;
    const bool stretched = keepPitch.load();
    const double step = stretched ? stretchSpeed.load() : 1.0;

    bool have = false;
    for (auto& c : caches)
    {
        const int state = c.state.load (std::memory_order_acquire);
        const bool matches = c.song == songSerial && c.start == start && c.step == step;
        if (state == LoopCache::ready && ! matches)
        {
            // An exchange, because claimLoopCache may take the cache at this moment. If it does,
            // the cache is left alone until a slice after its release.
            int expected = LoopCache::ready;
            c.state.compare_exchange_strong (expected, LoopCache::free);
        }
        else if (state != LoopCache::free && matches)
        {
            have = true;
        }
    }

    if (start < 0 || start >= songFrames)
        return false;
    if (have)
        return stretched && parkLoopContinuation (start, step);

    LoopCache* target = nullptr;
    for (auto& c : caches)
        if (c.state.load (std::memory_order_acquire) == LoopCache::free)
            target = &c;
    // A free cache can be filled without changing its state, since claims accept only ready ones.
    // If none is free, a later slice tries again.
    if (target == nullptr)
        return false;

    int frames = 0;
    if (stretched)
    {
        // The stretch parked in cacheStretch is about to be replaced, and the fill may end without
        // being published.
        parked.valid = false;
        startStretch (cacheStretch, start, step);
        // Stops when the cache is full or a block comes back short, which means the song has
        // ended.
        for (int n = blockFrames; frames < loopCacheFrames && n == blockFrames; frames += n)
            n = produceStretched (cacheStretch, target->left.data() + frames, target->right.data() + frames,
                                  std::min (blockFrames, loopCacheFrames - frames));
    }
    else
    {
        frames = (int) std::min<juce::int64> (loopCacheFrames, songFrames - start);
        for (int done = 0; done < frames; done += blockFrames)
        {
            const int n = std::min (blockFrames, frames - done);
            readFrames (start + done, n, target->left.data() + done, target->right.data() + done);

            // A slow decoder must not let the ring run dry while the cache fills.
            if (written.load() - read.load() < (std::uint32_t) ringBlocks / 4 && request().generation == producing)
                fillRing();
        }
    }

    // Published only if A has not moved meanwhile.
    if (! (loop.on.load() && loop.b.load() > loop.a.load() && frameOf (loop.a.load(), songRate, songFrames) == start &&
           keepPitch.load() == stretched && (! stretched || stretchSpeed.load() == step)))
        return true;

    target->song = songSerial;
    target->start = start;
    target->frames = frames;
    target->step = step;
    // No frames follow such a cache, so parkLoopContinuation skips it.
    target->reachesEnd = start + (juce::int64) std::llround (frames * step) >= songFrames || frames < loopCacheFrames;
    // Makes the cache claimable; its frames and the fields above must be complete by now.
    target->state.store (LoopCache::ready, std::memory_order_release);
    cachesFilled.fetch_add (1, std::memory_order_relaxed);
    // cacheStretch now stands just after the last cached frame, which is where takeSong lets the
    // ring take it over.
    if (stretched)
        parked = { true, songSerial, start, frames, step };
    published();
    return true;
}

bool SongReadAhead::parkLoopContinuation (juce::int64 start, double step)
{
    if (parked.valid && parked.song == songSerial && parked.start == start && parked.step == step)
        return false;

    // The ring took the last one over at a jump: run a new stretch from A past the cached frames.
    int frames = -1;
    // A cache in use counts too, as the loop may be playing from it right now.
    for (auto& c : caches)
        if (c.state.load (std::memory_order_acquire) != LoopCache::free && c.song == songSerial && c.start == start
            && c.step == step && ! c.reachesEnd)
            frames = c.frames;
    if (frames < 0)
        return false;

    startStretch (cacheStretch, start, step);
    for (int done = 0, n = blockFrames; done < frames && n > 0; done += n)
    {
        // The output is thrown away: it repeats the cached frames and only brings the stretcher to
        // the point behind them.
        n = produceStretched (cacheStretch, parkLeft.data(), parkRight.data(), std::min (blockFrames, frames - done));

        // The ring plays on meanwhile; it must not run dry.
        if (written.load() - read.load() < (std::uint32_t) ringBlocks / 4 && request().generation == producing)
            fillRing();
    }
    parked = { true, songSerial, start, frames, step };
    return true;
}

void SongReadAhead::readFrames (juce::int64 start, int count, float* left, float* right)
{
    // The callers here ask for at most blockFrames, so one pass serves them; a count of 0 reads
    // nothing. start must not be negative, which startStretch sees to for frames before the song.
    for (int done = 0; done < count; done += blockFrames)
    {
        const int n = std::min (blockFrames, count - done);
        // Reading errors play as silence.
        if (! reader->read (&scratch, 0, n, start + done, true, true))
            scratch.clear (0, n);
        std::memcpy (left + done, scratch.getReadPointer (0), sizeof (float) * (size_t) n);
        std::memcpy (right + done, scratch.getReadPointer (1), sizeof (float) * (size_t) n);
    }
}

//==============================================================================
void SongReadAhead::startStretch (Stretch& s, juce::int64 frame, double speed)
{
    using RB = RubberBand::RubberBandStretcher;
    // A new stretcher every time (about 3 ms here): one brought back with reset() carries on
    // from where it was and makes other frames from the same input (measured), so a loop's
    // cached frames and their continuation would not join. Fresh ones make the same frames
    // from the same input, bit for bit.
    // The finer engine: it costs more than the faster one but stays well inside one core
    // of the read-ahead thread (see the benchmark), and keeps transients and stereo intact.
    s.stretcher = std::make_unique<RB> ((size_t) std::lround (songRate), 2,
                                        RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionChannelsTogether);
    s.stretcher->setMaxProcessSize ((size_t) blockFrames);
    // The ratio is output length to input length, so a speed of 0.5 gives 2.0.
    s.stretcher->setTimeRatio (1.0 / speed);

    // Primed with the song's own frames before the one asked for (silence before the song's
    // start), and its start delay dropped, so that the first frame out is that frame with the
    // stretcher already settled: a loop's A sounds as it does in passing.
    const int pad = (int) s.stretcher->getPreferredStartPad();
    for (int done = 0; done < pad;)
    {
        const int n = std::min (blockFrames, pad - done);
        // Negative before the song's start. For frame 100 and a pad of 1000 fed in one piece, it
        // is -900: 900 silent frames, then song frames 0 to 99.
        const juce::int64 from = frame - pad + done;
        std::fill (feedLeft.begin(), feedLeft.end(), 0.0f);
        std::fill (feedRight.begin(), feedRight.end(), 0.0f);
        const auto firstReal = std::clamp<juce::int64> (-from, 0, n); // frames before the song start
        if (firstReal < n)
            readFrames (from + firstReal, n - (int) firstReal, feedLeft.data() + firstReal,
                        feedRight.data() + firstReal);
        const float* in[2] = { feedLeft.data(), feedRight.data() };
        s.stretcher->process (in, (size_t) n, false);
        done += n;
    }
    s.discard = (int) s.stretcher->getStartDelay();
    s.nextInput = frame;
    s.inputDone = false;
    // The stretched length still to come: 1000 song frames at speed 0.8 make 1250.
    s.outputsLeft = (juce::int64) std::ceil ((double) (songFrames - frame) / speed);
}

// Pulls output until count frames are written, feeding song frames whenever the stretcher has none
// ready. A result below count means the song is over, and fillRing relies on that.
int SongReadAhead::produceStretched (Stretch& s, float* left, float* right, int count)
{
    // The stretcher rings on past the last frame: the song ends at its stretched length.
    count = (int) std::min<juce::int64> (count, s.outputsLeft);
    int got = 0;

    while (got < count)
    {
        const int available = s.stretcher->available();
        if (available < 0)
            break; // everything out after the final input

        if (available > 0)
        {
            if (s.discard > 0)
            {
                // Also limited to blockFrames, the size of the drop buffers. Dropped frames count
                // towards neither got nor outputsLeft.
                const int n = std::min ({ available, s.discard, blockFrames });
                float* out[2] = { dropLeft.data(), dropRight.data() };
                s.stretcher->retrieve (out, (size_t) n);
                s.discard -= n;
                continue;
            }
            const int n = std::min (available, count - got);
            float* out[2] = { left + got, right + got };
            got += (int) s.stretcher->retrieve (out, (size_t) n);
            continue;
        }

        if (s.inputDone)
            break;

        const int wanted = (int) s.stretcher->getSamplesRequired();
        // At least one frame is asked for even if the stretcher reports 0, so each turn makes
        // progress. n is 0 only when no song frames are left, and the call below then just marks
        // the input as final.
        const int n = (int) std::clamp<juce::int64> (songFrames - s.nextInput, 0, std::clamp (wanted, 1, blockFrames));
        readFrames (s.nextInput, n, feedLeft.data(), feedRight.data());
        s.nextInput += n;
        s.inputDone = s.nextInput >= songFrames;
        const float* in[2] = { feedLeft.data(), feedRight.data() };
        s.stretcher->process (in, (size_t) n, s.inputDone);
    }

    s.outputsLeft -= got;
    return got;
}
