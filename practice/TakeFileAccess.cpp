#include "practice/TakeFileAccess.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace takefiles
{
#if ! JUCE_WINDOWS
namespace
{
/** Reads a descriptor it owns; the framework's file stream cannot be given one. */
class DescriptorInputStream : public juce::InputStream
{
public:
    DescriptorInputStream (int fdToOwn, juce::int64 length) noexcept : fd (fdToOwn), length (length) {}
    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    int read (void* dest, int bytes) override
    {
        int done = 0;
        while (done < bytes)
        {
            const auto got = ::read (fd, static_cast<char*> (dest) + done, (size_t) (bytes - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += (int) got;
        }
        position += done;
        return done;
    }

    bool setPosition (juce::int64 pos) override
    {
        if (::lseek (fd, (off_t) pos, SEEK_SET) < 0)
            return false;
        position = pos;
        return true;
    }

private:
    int fd;
    juce::int64 length;
    juce::int64 position = 0;
};
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat st;
    return ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

std::unique_ptr<juce::InputStream> openForReading (const juce::File& file, juce::int64 maxBytes, Refusal* refusal)
{
    auto refuse = [refusal] (Refusal why) -> std::unique_ptr<juce::InputStream>
    {
        if (refusal != nullptr)
            *refusal = why;
        return nullptr;
    };
    if (refusal != nullptr)
        *refusal = Refusal::none;

    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting for one.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse (errno == ENXIO ? Refusal::notRegular : Refusal::missing);

    struct stat st;
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        ::close (fd);
        return refuse (Refusal::notRegular);
    }
    if ((juce::int64) st.st_size > maxBytes)
    {
        ::close (fd);
        return refuse (Refusal::tooLarge);
    }
    // Back to ordinary reads for the regular file.
    if (const int flags = ::fcntl (fd, F_GETFL); flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<juce::BufferedInputStream> (new DescriptorInputStream (fd, (juce::int64) st.st_size),
                                                        1 << 16, true);
}
#else
// Windows has no FIFOs in the file system (its pipes live under \\.\pipe\).
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

std::unique_ptr<juce::InputStream> openForReading (const juce::File& file, juce::int64 maxBytes, Refusal* refusal)
{
    if (refusal != nullptr)
        *refusal = Refusal::none;
    if (! file.existsAsFile())
    {
        if (refusal != nullptr)
            *refusal = file.exists() ? Refusal::notRegular : Refusal::missing;
        return nullptr;
    }
    auto in = std::make_unique<juce::FileInputStream> (file);
    if (! in->openedOk())
    {
        if (refusal != nullptr)
            *refusal = Refusal::missing;
        return nullptr;
    }
    if (in->getTotalLength() > maxBytes)
    {
        if (refusal != nullptr)
            *refusal = Refusal::tooLarge;
        return nullptr;
    }
    return in;
}
#endif
} // namespace takefiles
