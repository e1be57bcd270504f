#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <rubberband/RubberBandStretcher.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** Decoded song frames, read ahead of playback on the "Song read-ahead" thread.

    A single-producer single-consumer ring of fixed blocks of decoded stereo frames at the file's
    rate. The read-ahead thread decodes into it; the audio thread only copies out of it, never
    waits for it and never touches the decoder. Where playback goes is a request: one atomic
    word holding a generation number and a file frame. The message thread's seeks and the audio
    thread's loop jumps each write a new generation; the read-ahead thread then decodes from
    that frame, tagging every block with the generation, and the audio thread drops blocks of
    older generations. An empty ring is the audio thread's problem (it plays silence), never a
    reason to wait.

    While a loop is on, the first frames at A are decoded ahead into a loop cache, so that the
    jump at B can play A's audio at once while the ring refills from behind the cached frames.

    Threads:
    - message thread: setSong, requestSeek, request, notifyReader, and the offline waits.
    - read-ahead thread: decodes (the time-slice callback).
    - audio thread: requestJump, nextBlock/popBlock, claimLoopCache/releaseLoopCache.
*/
class SongReadAhead : private juce::TimeSliceClient
{
public:
    static constexpr int blockFrames = 1024;
    static constexpr int ringBlocks = 32; // 32768 frames decoded ahead
    static constexpr int loopCacheFrames = 16384;

    /** Where playback is asked to go. jump marks requests made by the audio thread (loop jumps,
        the restart after the end), whose position the audio thread publishes itself. */
    struct Request
    {
        std::uint32_t generation = 0;
        bool jump = false;
        juce::int64 frame = 0;
    };

    struct Block
    {
        std::uint32_t generation = 0;
        juce::int64 start = 0; // file frame of the first frame
        int frames = 0;
        bool endOfSong = false; // the song ends after this block's frames
        double step = 1.0;      // file frames per frame: the speed when stretched, else 1
        std::array<float, blockFrames> left {};
        std::array<float, blockFrames> right {};
    };

    struct LoopCache
    {
        enum State
        {
            free,
            ready,
            inUse
        };
        std::atomic<int> state { free };
        std::atomic<int> song { -1 };         // the song serial it was decoded from
        std::atomic<juce::int64> start { 0 }; // file frame of A
        int frames = 0;
        bool reachesEnd = false; // the cached frames run to the end of the song
        double step = 1.0;
        std::vector<float> left, right;
    };

    /** The loop settings the cache follows (song seconds). */
    struct LoopSettings
    {
        const std::atomic<bool>& on;
        const std::atomic<double>& a;
        const std::atomic<double>& b;
    };

    SongReadAhead (juce::TimeSliceThread& thread, LoopSettings loop);

    /** Keep-pitch mode: the frames are time-stretched by 1 / stretchSpeed here, on the read-ahead
        thread, so that the audio thread's rate conversion leaves the pitch alone. Written by the
        message thread before the seek that makes them take effect; taken with each request. */
    std::atomic<bool> keepPitch { false };
    std::atomic<double> stretchSpeed { 1.0 };
    ~SongReadAhead() override;

    /** The frame of a song time, shared by both sides so that they agree on A. */
    static juce::int64 frameOf (double seconds, double rate, juce::int64 length) noexcept;

    //==============================================================================
    // Message thread.

    /** Hands over a new song (frames from 0); returns its serial. The old reader is released on
        the read-ahead thread. */
    int setSong (std::unique_ptr<juce::AudioFormatReader> reader);

    /** Asks for playback from a file frame; returns the new generation. */
    std::uint32_t requestSeek (juce::int64 frame) noexcept;

    Request request() const noexcept { return unpack (requestWord.load()); }

    /** Offline only: waits until frames [from, from + count) of the current request are decoded
        (or the song ends there) and, with a loop on, its cache is ready. False on time-out. */
    bool waitForFrames (juce::int64 from, int count, int timeoutMs);

    /** Offline only: waits a little for the read-ahead thread to deliver something. */
    void waitForProgress (int timeoutMs);

    //==============================================================================
    // Audio thread.

    /** A loop jump or restart: the ring is asked to decode from frame, if the request is still
        the expected one (a message-thread command in between wins). Returns the new request, or
        the one that came in between with ok false. */
    Request requestJump (const Request& expected, juce::int64 frame, bool& ok) noexcept;

    /** The next decoded block, or null when the ring is empty. */
    const Block* nextBlock() const noexcept;
    void popBlock() noexcept;

    /** The ready loop cache of song serial `song` that starts at frame, now owned by the caller
        until releaseLoopCache; null if none is ready. */
    LoopCache* claimLoopCache (int song, juce::int64 frame, double step) noexcept;
    void releaseLoopCache (LoopCache* cache) noexcept;

    /** Any thread: whether the cache for song serial `song` at frame is decoded (ready or in use). */
    bool hasLoopCache (int song, juce::int64 frame, double step) const noexcept;

    /** Counters for tests and the notes: blocks pushed, loop caches filled. */
    std::atomic<long> blocksDecoded { 0 };
    std::atomic<long> cachesFilled { 0 };

private:
    static std::uint64_t pack (const Request& r) noexcept;
    static Request unpack (std::uint64_t word) noexcept;

    int useTimeSlice() override;
    std::uint32_t lastSeenRead = 0;  // the read counter at the last idle slice
    juce::uint32 lastReadTime = 0;   // when it last moved
    bool takeSong();
    bool fillRing();
    bool maintainLoopCache();
    void readFrames (juce::int64 start, int count, float* left, float* right);

    /** A time-stretcher primed at a file frame, fed from the reader as its output is taken. */
    struct Stretch
    {
        std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
        juce::int64 nextInput = 0;
        bool inputDone = false;
        int discard = 0; // the stretcher's start delay, dropped from its output
        juce::int64 outputsLeft = 0;
    };
    void startStretch (Stretch& s, juce::int64 frame, double speed);
    int produceStretched (Stretch& s, float* left, float* right, int count);
    bool parkLoopContinuation (juce::int64 start, double step);
    void published();

    juce::TimeSliceThread& thread;
    LoopSettings loop;

    std::atomic<std::uint64_t> requestWord { 0 };

    // The ring: blocks[i % ringBlocks]; written counts pushes, read counts pops.
    std::vector<Block> blocks;
    std::atomic<std::uint32_t> written { 0 };
    std::atomic<std::uint32_t> read { 0 };
    std::array<LoopCache, 2> caches;

    // Hand-over of a new song from the message thread, and the request that goes with it.
    std::mutex songLock;
    std::unique_ptr<juce::AudioFormatReader> pendingReader;
    int pendingSerial = -1;
    int nextSerial = 0;

    // Read-ahead thread only.
    std::unique_ptr<juce::AudioFormatReader> reader;
    int songSerial = -1;
    juce::int64 songFrames = 0;
    double songRate = 44100.0;
    std::uint32_t producing = 0xffffffffu; // generation being decoded
    bool producingValid = false;
    juce::int64 nextFrame = 0;
    bool endPushed = false;
    juce::AudioBuffer<float> scratch { 2, blockFrames };
    bool stretching = false;
    double producingStep = 1.0;
    juce::int64 segmentFrame = 0; // where the current generation started
    juce::int64 produced = 0;     // frames pushed for it
    Stretch ringStretch, cacheStretch;
    std::vector<float> feedLeft, feedRight, dropLeft, dropRight, parkLeft, parkRight;

    /** A stretched loop's continuation: cacheStretch, run from A through exactly the frames of
        the loop cache and stopped there. At the jump the ring takes it over, so that what
        follows the cached frames comes out of the same stretch as they did: a stretcher
        started afresh at that frame would join them with a step (a click on every pass). The
        stretcher is deterministic, so running it again from A gives the cache's frames anew. */
    struct Parked
    {
        bool valid = false;
        int song = -1;
        juce::int64 start = 0; // A
        int frames = 0;        // the cache's frames it has produced
        double step = 1.0;
    } parked;

    // For the offline waits: what has been decoded for which generation.
    std::atomic<std::uint32_t> decodedGeneration { 0xffffffffu };
    std::atomic<juce::int64> decodedEnd { 0 };
    std::atomic<bool> decodedToEnd { false };
    juce::WaitableEvent progress;

    JUCE_DECLARE_NON_COPYABLE (SongReadAhead)
};
