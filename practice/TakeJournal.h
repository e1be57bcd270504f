#pragma once

#include "practice/TakeEvent.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/** The journal of a take being recorded: what a crash or a power loss must not take away.

    Layout: "TKJ1", the take's text (TakeInfo::toText) as a 32-bit length, the bytes and
    their CRC-32; then chunks, each "TKC1", a 32-bit event count (at most maxChunkEvents),
    the events (16 bytes each, little-endian: frame, kind, a, b, c, bpm) and the CRC-32 of
    count and events. A chunk is written whole and flushed to the disk, so a crash loses
    at most the chunk being written; a reader stops trusting the file at the first chunk
    that does not check out and looks for the next one that does. */
namespace takejournal
{
inline constexpr int maxChunkEvents = 4096;
inline constexpr int eventBytes = 16;
inline constexpr const char* extension = ".tkj";

/** What reading a journal found. */
struct ReadResult
{
    bool headerOk = false;       // the take's text was readable: the journal is a take's
    juce::int64 events = 0;      // events handed on
    juce::int64 damagedBytes = 0; // bytes after the header that were not part of a good chunk
};

/** Reads a journal: info from its header, then every event of every good chunk, in
    file order, to onEvent. Damage is skipped, counted and never throws. */
ReadResult read (juce::InputStream& in, TakeInfo& info, const std::function<void (const TakeEvent&)>& onEvent);

/** The file's bytes of one event. */
void encodeEvent (const TakeEvent& e, std::uint8_t* out) noexcept;
TakeEvent decodeEvent (const std::uint8_t* in) noexcept;
} // namespace takejournal

/** Where a journal's bytes go: the file, or in a test a sink that fails on purpose. Called
    from the writer's thread only. */
class TakeJournalSink
{
public:
    virtual ~TakeJournalSink() = default;
    /** Appends every byte, or false. */
    virtual bool append (const void* data, size_t bytes) = 0;
    /** Makes what was appended reach the disk. */
    virtual bool sync() = 0;
    /** Cuts the file back to its first bytes (after a failed append). */
    virtual bool truncate (juce::int64 bytes) = 0;
    /** The last append or sync failed for want of space. */
    virtual bool noSpace() const { return false; }
};

/** Creates (replacing) the journal file; nothing when it cannot be. */
std::unique_ptr<TakeJournalSink> createJournalFile (const juce::File& file);

/** Writes the journal from a background thread of its own: push() from one producer
    thread goes into a lock-free queue, the writer thread takes the queue at least every
    writeIntervalMs, appends it as chunks and flushes them to the disk. Memory stays the
    queue's, whatever the length of the take.

    Every write is checked as it happens. At the first one that fails (a full disk, an
    error of the device, or the journal reaching takefiles::maxJournalBytes) the file is
    cut back to the chunks written whole, nothing more is written, and failed() says so
    at once: the recording should stop. Events pushed after that are counted as lost. */
class TakeJournalWriter
{
public:
    static constexpr int queueCapacity = 32768;
    static constexpr int writeIntervalMs = 250;

    enum class Failure
    {
        none,
        cannotCreate, // the journal could not be created or its header not written
        diskFull,     // a write or a flush found no space left
        writeFailed,  // a write or a flush to the disk failed otherwise (device error)
        tooLong,      // the journal reached takefiles::maxJournalBytes
    };

    /** Creates (replacing) the journal and writes its header. ok() tells whether that
        worked. sink: where the bytes go (the file when none is given). */
    TakeJournalWriter (const juce::File& journalFile, const TakeInfo& info, std::unique_ptr<TakeJournalSink> sink = {});

    /** Stops the writer thread after writing what is queued. */
    ~TakeJournalWriter();

    /** Single producer. Lock-free and allocation-free; false (and counted) when the queue is full. */
    bool push (const TakeEvent& e) noexcept;

    /** Writes what is queued, flushes and stops the thread; ok() then tells whether
        every event reached the disk. Idempotent. */
    void finish();

    bool ok() const noexcept { return failure() == Failure::none; }
    /** Any thread; set as soon as a write fails. */
    Failure failure() const noexcept { return failureKind.load(); }
    int droppedEvents() const noexcept { return dropped.load(); }
    /** Events on the disk, in chunks written whole. */
    juce::int64 writtenEvents() const noexcept { return written.load(); }
    /** Events that did not reach the disk because a write failed. */
    juce::int64 lostEvents() const noexcept { return lost.load(); }
    /** The last event frame on the disk (-1 before any). */
    std::int64_t lastWrittenFrame() const noexcept { return lastFrame.load(); }
    const juce::File& getFile() const noexcept { return file; }

private:
    void run();
    void writePending();
    void fail (Failure why) noexcept;

    juce::File file;
    std::unique_ptr<TakeJournalSink> out;
    juce::int64 goodBytes = 0; // the file's bytes in whole chunks (and the header)
    std::array<TakeEvent, queueCapacity> slots {};
    juce::AbstractFifo fifo { queueCapacity };
    std::vector<std::uint8_t> chunk;
    std::atomic<Failure> failureKind { Failure::none };
    std::atomic<bool> stopping { false };
    std::atomic<int> dropped { 0 };
    std::atomic<juce::int64> written { 0 };
    std::atomic<juce::int64> lost { 0 };
    std::atomic<std::int64_t> lastFrame { -1 };
    juce::int64 pendingEvents = 0;  // appended, not yet synced
    std::int64_t pendingFrame = -1;
    juce::WaitableEvent wake;
    std::thread thread;
};
