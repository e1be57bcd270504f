#include "engine/SongReadAhead.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr std::uint32_t generationMask = 0x7fffffffu;
constexpr int idleWaitMs = 2; // how soon a loop jump's request is seen when nothing else wakes us
constexpr int noSongWaitMs = 20;
} // namespace

SongReadAhead::SongReadAhead (juce::TimeSliceThread& t, LoopSettings loopSettings) : thread (t), loop (loopSettings)
{
    blocks.resize ((size_t) ringBlocks);
    for (auto& c : caches)
    {
        c.left.assign ((size_t) loopCacheFrames, 0.0f);
        c.right.assign ((size_t) loopCacheFrames, 0.0f);
    }
    thread.addTimeSliceClient (this);
}

SongReadAhead::~SongReadAhead()
{
    thread.removeTimeSliceClient (this);
}

juce::int64 SongReadAhead::frameOf (double seconds, double rate, juce::int64 length) noexcept
{
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;
    return std::min (length, (juce::int64) std::llround (seconds * rate));
}

std::uint64_t SongReadAhead::pack (const Request& r) noexcept
{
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
    thread.notify();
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
    thread.notify();
    return next.generation;
}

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
    const auto r = read.load (std::memory_order_relaxed);
    if (written.load (std::memory_order_acquire) == r)
        return nullptr;
    return &blocks[(size_t) (r % (std::uint32_t) ringBlocks)];
}

void SongReadAhead::popBlock() noexcept
{
    read.store (read.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

SongReadAhead::LoopCache* SongReadAhead::claimLoopCache (int song, juce::int64 frame) noexcept
{
    for (auto& c : caches)
    {
        int expected = LoopCache::ready;
        if (c.state.load (std::memory_order_acquire) != LoopCache::ready || c.song != song || c.start != frame)
            continue;
        if (! c.state.compare_exchange_strong (expected, LoopCache::inUse))
            continue;
        // Owned now; it may have been refilled between the look and the claim.
        if (c.song == song && c.start == frame)
            return &c;
        c.state.store (LoopCache::ready, std::memory_order_release);
    }
    return nullptr;
}

bool SongReadAhead::hasLoopCache (int song, juce::int64 frame) const noexcept
{
    for (auto& c : caches)
        if (c.state.load (std::memory_order_acquire) != LoopCache::free && c.song == song && c.start == frame)
            return true;
    return false;
}

void SongReadAhead::releaseLoopCache (LoopCache* cache) noexcept
{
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
        const bool decoded =
            decodedGeneration.load() == r.generation && (decodedToEnd.load() || decodedEnd.load() >= from + count);
        if (decoded)
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        waitForProgress (1);
    }
}

void SongReadAhead::waitForProgress (int timeoutMs)
{
    thread.notify();
    progress.wait (timeoutMs);
}

void SongReadAhead::published()
{
    progress.signal();
}

//==============================================================================
bool SongReadAhead::takeSong()
{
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
            producingValid = false;
        }
        r = request();
    }

    if (reader == nullptr)
        return false;

    if (! producingValid || r.generation != producing)
    {
        producing = r.generation;
        producingValid = true;
        nextFrame = std::clamp<juce::int64> (r.frame, 0, songFrames);
        endPushed = false;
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
    return busy ? 0 : idleWaitMs;
}

bool SongReadAhead::fillRing()
{
    bool did = false;

    while (! endPushed)
    {
        const auto w = written.load (std::memory_order_relaxed);
        if (w - read.load (std::memory_order_acquire) >= (std::uint32_t) ringBlocks)
            break;
        if (request().generation != producing)
            break; // adopted with the song lock on the next slice

        auto& b = blocks[(size_t) (w % (std::uint32_t) ringBlocks)];
        const int n = (int) std::clamp<juce::int64> (songFrames - nextFrame, 0, blockFrames);
        b.generation = producing;
        b.start = nextFrame;
        b.frames = n;
        readFrames (nextFrame, n, b.left.data(), b.right.data());
        nextFrame += n;
        b.endOfSong = nextFrame >= songFrames;
        endPushed = b.endOfSong;
        written.store (w + 1, std::memory_order_release);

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
    const juce::int64 start = wanted ? frameOf (a, songRate, songFrames) : -1;

    bool have = false;
    for (auto& c : caches)
    {
        const int state = c.state.load (std::memory_order_acquire);
        const bool matches = c.song == songSerial && c.start == start;
        if (state == LoopCache::ready && ! matches)
        {
            int expected = LoopCache::ready;
            c.state.compare_exchange_strong (expected, LoopCache::free);
        }
        else if (state != LoopCache::free && matches)
        {
            have = true;
        }
    }

    if (start < 0 || start >= songFrames || have)
        return false;

    LoopCache* target = nullptr;
    for (auto& c : caches)
        if (c.state.load (std::memory_order_acquire) == LoopCache::free)
            target = &c;
    if (target == nullptr)
        return false;

    const int frames = (int) std::min<juce::int64> (loopCacheFrames, songFrames - start);
    for (int done = 0; done < frames; done += blockFrames)
    {
        const int n = std::min (blockFrames, frames - done);
        readFrames (start + done, n, target->left.data() + done, target->right.data() + done);

        // A slow decoder must not let the ring run dry while the cache fills.
        if (written.load() - read.load() < (std::uint32_t) ringBlocks / 4 && request().generation == producing)
            fillRing();
    }

    // Published only if A has not moved meanwhile.
    if (! (loop.on.load() && loop.b.load() > loop.a.load() && frameOf (loop.a.load(), songRate, songFrames) == start))
        return true;

    target->song = songSerial;
    target->start = start;
    target->frames = frames;
    target->reachesEnd = start + frames >= songFrames;
    target->state.store (LoopCache::ready, std::memory_order_release);
    cachesFilled.fetch_add (1, std::memory_order_relaxed);
    published();
    return true;
}

void SongReadAhead::readFrames (juce::int64 start, int count, float* left, float* right)
{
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
