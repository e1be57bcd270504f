#include "practice/TakeJournal.h"

#include "practice/TakeFileAccess.h"

#include <zlib.h>

#include <cstring>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
constexpr char fileMagic[4] = { 'T', 'K', 'J', '1' };
constexpr char chunkMagic[4] = { 'T', 'K', 'C', '1' };
constexpr int chunkHeaderBytes = 8; // magic, count
constexpr std::uint32_t maxInfoBytes = 1 << 20;

/** Resynchronising after damage costs a checksum per candidate chunk; this bounds the
    work on a file made to look like chunks everywhere. */
constexpr juce::int64 resyncBudgetBase = 64 << 20;

std::uint32_t crc (const std::uint8_t* data, size_t n, std::uint32_t start = 0)
{
    return (std::uint32_t) crc32 (start, data, (uInt) n);
}

void put32 (std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t) (v >> (8 * i));
}

std::uint32_t get32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
           | ((std::uint32_t) p[3] << 24);
}
} // namespace

namespace takejournal
{
void encodeEvent (const TakeEvent& e, std::uint8_t* out) noexcept
{
    const auto frame = (std::uint64_t) e.frame;
    for (int i = 0; i < 8; ++i)
        out[i] = (std::uint8_t) (frame >> (8 * i));
    out[8] = (std::uint8_t) e.kind;
    out[9] = e.a;
    out[10] = e.b;
    out[11] = e.c;
    std::uint32_t bits;
    std::memcpy (&bits, &e.bpm, 4);
    put32 (out + 12, bits);
}

TakeEvent decodeEvent (const std::uint8_t* in) noexcept
{
    TakeEvent e;
    std::uint64_t frame = 0;
    for (int i = 0; i < 8; ++i)
        frame |= (std::uint64_t) in[i] << (8 * i);
    e.frame = (std::int64_t) frame;
    e.kind = (TakeEvent::Kind) in[8];
    e.a = in[9];
    e.b = in[10];
    e.c = in[11];
    const auto bits = get32 (in + 12);
    std::memcpy (&e.bpm, &bits, 4);
    return e;
}

ReadResult read (juce::InputStream& in, TakeInfo& info, const std::function<void (const TakeEvent&)>& onEvent)
{
    ReadResult result;

    std::uint8_t head[8];
    if (in.read (head, 8) != 8 || std::memcmp (head, fileMagic, 4) != 0)
        return result;
    const auto infoBytes = get32 (head + 4);
    if (infoBytes > maxInfoBytes)
        return result;
    juce::MemoryBlock text (infoBytes + 4);
    if (in.read (text.getData(), (int) text.getSize()) != (int) text.getSize())
        return result;
    const auto* textBytes = static_cast<const std::uint8_t*> (text.getData());
    if (crc (textBytes, infoBytes) != get32 (textBytes + infoBytes))
        return result;
    if (! info.fromText (TakeInfo::textFromBytes (textBytes, (int) infoBytes)))
        return result;
    result.headerOk = true;

    // The chunks are read through a window of the file, refilled as it is used up: the
    // memory is one chunk's worth, whatever the length of the take.
    constexpr size_t largestChunk = chunkHeaderBytes + maxChunkEvents * eventBytes + 4;
    std::vector<std::uint8_t> window;
    window.reserve (2 * largestChunk);
    size_t pos = 0;
    bool endOfInput = false;
    auto fill = [&]
    {
        if (pos > 0)
        {
            window.erase (window.begin(), window.begin() + (std::ptrdiff_t) pos);
            pos = 0;
        }
        while (! endOfInput && window.size() < 2 * largestChunk)
        {
            std::uint8_t buffer[8192];
            const int got = in.read (buffer, (int) sizeof (buffer));
            if (got <= 0)
                endOfInput = true;
            else
                window.insert (window.end(), buffer, buffer + got);
        }
    };

    juce::int64 resyncWork = 0;
    const juce::int64 resyncBudget = resyncBudgetBase + 8 * juce::jmax ((juce::int64) 0, in.getTotalLength());
    bool inDamage = false;

    for (;;)
    {
        if (window.size() - pos < largestChunk)
            fill();
        const size_t left = window.size() - pos;
        if (left == 0)
            break;

        const std::uint8_t* p = window.data() + pos;
        bool good = false;
        size_t length = 0;
        if (left >= chunkHeaderBytes && std::memcmp (p, chunkMagic, 4) == 0)
        {
            const auto count = get32 (p + 4);
            length = chunkHeaderBytes + (size_t) count * eventBytes + 4;
            if (count >= 1 && count <= (std::uint32_t) maxChunkEvents && length <= left
                && (! inDamage || (resyncWork += (juce::int64) length) <= resyncBudget))
                good = crc (p + 4, length - 8) == get32 (p + length - 4);
        }

        if (! good)
        {
            // Damage: this byte belongs to no good chunk; look for one from the next byte on.
            if (inDamage && resyncWork > resyncBudget)
            {
                result.damagedBytes += (juce::int64) left;
                pos = window.size();
                while (! endOfInput)
                {
                    fill();
                    result.damagedBytes += (juce::int64) window.size();
                    pos = window.size();
                }
                break;
            }
            inDamage = true;
            ++result.damagedBytes;
            ++pos;
            continue;
        }

        inDamage = false;
        const auto count = (int) get32 (p + 4);
        for (int i = 0; i < count; ++i)
        {
            onEvent (decodeEvent (p + chunkHeaderBytes + (size_t) i * eventBytes));
            ++result.events;
        }
        pos += length;
    }
    return result;
}
} // namespace takejournal

//==============================================================================
namespace
{
#if ! JUCE_WINDOWS
class JournalFile : public TakeJournalSink
{
public:
    explicit JournalFile (int fdToOwn) noexcept : fd (fdToOwn) {}
    ~JournalFile() override { ::close (fd); }

    bool append (const void* data, size_t bytes) override
    {
        // The framework's stream takes a short write for a whole one: a full disk would go
        // unnoticed for a chunk.
        const auto* p = static_cast<const char*> (data);
        while (bytes > 0)
        {
            const auto n = ::write (fd, p, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // A short write followed by none: the disk is full.
                full = n == 0 || errno == ENOSPC || errno == EDQUOT;
                return false;
            }
            p += n;
            bytes -= (size_t) n;
        }
        return true;
    }

    bool sync() override
    {
        if (::fsync (fd) == 0)
            return true;
        full = errno == ENOSPC || errno == EDQUOT;
        return false;
    }

    bool truncate (juce::int64 bytes) override
    {
        return ::ftruncate (fd, (off_t) bytes) == 0 && ::lseek (fd, (off_t) bytes, SEEK_SET) == (off_t) bytes;
    }

    bool noSpace() const override { return full; }

private:
    int fd;
    bool full = false;
};
#else
class JournalFile : public TakeJournalSink
{
public:
    explicit JournalFile (std::unique_ptr<juce::FileOutputStream> s) : stream (std::move (s)) {}

    bool append (const void* data, size_t bytes) override
    {
        return stream->write (data, bytes) && ! stream->getStatus().failed();
    }

    bool sync() override
    {
        stream->flush();
        return ! stream->getStatus().failed();
    }

    bool truncate (juce::int64 bytes) override
    {
        return stream->setPosition (bytes) && stream->truncate().wasOk();
    }

private:
    std::unique_ptr<juce::FileOutputStream> stream;
};
#endif
} // namespace

std::unique_ptr<TakeJournalSink> createJournalFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
#if ! JUCE_WINDOWS
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    return std::make_unique<JournalFile> (fd);
#else
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    return std::make_unique<JournalFile> (std::move (stream));
#endif
}

TakeJournalWriter::TakeJournalWriter (const juce::File& journalFile, const TakeInfo& info,
                                      std::unique_ptr<TakeJournalSink> sink)
    : file (journalFile), out (std::move (sink))
{
    chunk.reserve ((size_t) (chunkHeaderBytes + takejournal::maxChunkEvents * takejournal::eventBytes + 4));

    if (out == nullptr)
        out = createJournalFile (file);
    if (out == nullptr)
    {
        failureKind = Failure::cannotCreate;
        return;
    }

    const auto text = info.toText().toStdString();
    std::vector<std::uint8_t> head (8 + text.size() + 4);
    std::memcpy (head.data(), fileMagic, 4);
    put32 (head.data() + 4, (std::uint32_t) text.size());
    std::memcpy (head.data() + 8, text.data(), text.size());
    put32 (head.data() + 8 + text.size(), crc (head.data() + 8, text.size()));
    if (! out->append (head.data(), head.size()) || ! out->sync())
    {
        out.reset();
        failureKind = Failure::cannotCreate;
        return;
    }
    goodBytes = (juce::int64) head.size();

    thread = std::thread ([this] { run(); });
}

TakeJournalWriter::~TakeJournalWriter()
{
    finish();
}

bool TakeJournalWriter::push (const TakeEvent& e) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
    {
        dropped.fetch_add (1);
        return false;
    }
    slots[(size_t) (size1 > 0 ? start1 : start2)] = e;
    fifo.finishedWrite (1);
    return true;
}

void TakeJournalWriter::finish()
{
    if (thread.joinable())
    {
        stopping = true;
        wake.signal();
        thread.join();
    }
    out.reset();
}

void TakeJournalWriter::run()
{
    juce::Thread::setCurrentThreadName ("Take journal");
    for (;;)
    {
        // Read before writing: what was pushed before the stop request is written too.
        const bool last = stopping.load();
        writePending();
        if (last)
            return;
        wake.wait (writeIntervalMs);
    }
}

void TakeJournalWriter::fail (Failure why) noexcept
{
    auto expected = Failure::none;
    failureKind.compare_exchange_strong (expected, why);
}

void TakeJournalWriter::writePending()
{
    bool wroteSomething = false;
    const auto batchStart = goodBytes;
    for (;;)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (takejournal::maxChunkEvents, start1, size1, start2, size2);
        const int count = size1 + size2;
        if (count == 0)
            break;

        if (out == nullptr || ! ok())
        {
            // After a failure nothing more is written: the events are counted, not kept.
            fifo.finishedRead (count);
            lost += count;
            continue;
        }

        chunk.assign ((size_t) (chunkHeaderBytes + count * takejournal::eventBytes + 4), 0);
        std::memcpy (chunk.data(), chunkMagic, 4);
        put32 (chunk.data() + 4, (std::uint32_t) count);
        auto* p = chunk.data() + chunkHeaderBytes;
        std::int64_t latest = lastFrame.load();
        for (int i = 0; i < size1; ++i, p += takejournal::eventBytes)
        {
            takejournal::encodeEvent (slots[(size_t) (start1 + i)], p);
            latest = std::max (latest, slots[(size_t) (start1 + i)].frame);
        }
        for (int i = 0; i < size2; ++i, p += takejournal::eventBytes)
        {
            takejournal::encodeEvent (slots[(size_t) (start2 + i)], p);
            latest = std::max (latest, slots[(size_t) (start2 + i)].frame);
        }
        fifo.finishedRead (count);
        put32 (p, crc (chunk.data() + 4, chunk.size() - 8));

        if (goodBytes + (juce::int64) chunk.size() > takefiles::maxJournalBytes)
        {
            fail (Failure::tooLong);
            lost += count;
            continue;
        }
        // A failed write is not retried: the file is cut back to its whole chunks, so that
        // the take holds every event written before the failure and no damage after it.
        if (! out->append (chunk.data(), chunk.size()))
        {
            fail (out->noSpace() ? Failure::diskFull : Failure::writeFailed);
            lost += count;
            out->truncate (goodBytes);
            continue;
        }
        goodBytes += (juce::int64) chunk.size();
        pendingEvents += count;
        pendingFrame = latest;
        wroteSomething = true;
    }

    if (wroteSomething)
    {
        // Counted as written once they are on the disk; chunks the disk did not take are cut off.
        if (out->sync())
        {
            written += pendingEvents;
            lastFrame = pendingFrame;
        }
        else
        {
            fail (out->noSpace() ? Failure::diskFull : Failure::writeFailed);
            lost += pendingEvents;
            out->truncate (batchStart);
            goodBytes = batchStart;
        }
        pendingEvents = 0;
    }
}
