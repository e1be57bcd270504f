#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** Opening the files of the takes folder safely. A FIFO, a device or a socket named like a
    take would block open() (a FIFO waits for a writer that never comes) or never end:
    only regular files are read, and only up to a size that fits what the program writes. */
namespace takefiles
{
/** The largest take file read: at the densest pace a drummer plays (200 hits a second,
    about 9 bytes a hit) this is over ten hours. */
inline constexpr juce::int64 maxTakeBytes = 64 * 1024 * 1024;

/** The largest journal read (16 bytes an event): more than a take file of maxTakeBytes needs. */
inline constexpr juce::int64 maxJournalBytes = 256 * 1024 * 1024;

enum class Refusal
{
    none,
    missing,    // no such file, or it could not be opened
    notRegular, // a folder, FIFO, device or socket
    tooLarge,
};

/** True when file is a regular file (links followed), without opening it. */
bool isRegularFile (const juce::File& file);

/** Opens file for reading when it is a regular file of at most maxBytes; otherwise
    nothing, and why in refusal. Never blocks on a FIFO: the file is opened without
    waiting and checked on the opened descriptor, so a swap between check and open
    cannot slip one through. */
std::unique_ptr<juce::InputStream> openForReading (const juce::File& file, juce::int64 maxBytes,
                                                   Refusal* refusal = nullptr);

/** An input stream that reports the end of input once cancel is set: a long read of a
    large file stops soon after it is asked to. */
class CancellableInputStream : public juce::InputStream
{
public:
    CancellableInputStream (juce::InputStream& source, const std::atomic<bool>& cancel) noexcept
        : source (source), cancel (cancel)
    {
    }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return cancel.load() || source.isExhausted(); }
    int read (void* dest, int bytes) override { return cancel.load() ? 0 : source.read (dest, bytes); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 pos) override { return source.setPosition (pos); }

private:
    juce::InputStream& source;
    const std::atomic<bool>& cancel;
};
} // namespace takefiles
