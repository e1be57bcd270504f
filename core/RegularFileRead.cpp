#include "core/RegularFileRead.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace settings
{
#if JUCE_WINDOWS
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

RegularFileContent readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    RegularFileContent result;
    if (! file.exists())
        return result;
    if (! file.existsAsFile())
    {
        result.refusal = FileRefusal::notRegular;
        return result;
    }
    if (file.getSize() > maxBytes)
    {
        result.refusal = FileRefusal::tooLarge;
        return result;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        result.refusal = FileRefusal::unreadable;
        return result;
    }
    // At most one byte more than allowed: a file that grew since the size was taken.
    const auto got = in.readIntoMemoryBlock (result.bytes, (ssize_t) (maxBytes + 1));
    result.refusal = (juce::int64) got > maxBytes ? FileRefusal::tooLarge : FileRefusal::none;
    if (! result.wasRead())
        result.bytes.reset();
    return result;
}
#else
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

RegularFileContent readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    RegularFileContent result;
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return result;

    // Checked before opening: opening some devices has effects of its own.
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        result.refusal = errno == ENOENT || errno == ENOTDIR ? FileRefusal::missing : FileRefusal::unreadable;
        return result;
    }
    if (! S_ISREG (info.st_mode))
    {
        result.refusal = FileRefusal::notRegular;
        return result;
    }

    // O_NONBLOCK: should the file have become a FIFO since, the open returns at once
    // (and the check below refuses it); on a regular file the flag changes nothing.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        result.refusal = errno == ENOENT ? FileRefusal::missing : FileRefusal::unreadable;
        return result;
    }

    result.refusal = FileRefusal::none;
    if (::fstat (fd, &info) != 0)
        result.refusal = FileRefusal::unreadable;
    else if (! S_ISREG (info.st_mode))
        result.refusal = FileRefusal::notRegular;
    else if ((juce::int64) info.st_size > maxBytes)
        result.refusal = FileRefusal::tooLarge;
    else
    {
        // Read to the end rather than to the size taken: the file may have grown, by at
        // most one byte past the limit before it counts as too large.
        result.bytes.setSize ((size_t) info.st_size + 1);
        size_t filled = 0;
        for (;;)
        {
            if (filled == result.bytes.getSize())
            {
                if ((juce::int64) filled > maxBytes)
                {
                    result.refusal = FileRefusal::tooLarge;
                    break;
                }
                result.bytes.setSize (std::min ((size_t) maxBytes + 1, filled * 2 + 4096));
            }
            const auto got = ::read (fd, static_cast<char*> (result.bytes.getData()) + filled,
                                     result.bytes.getSize() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                result.refusal = FileRefusal::unreadable;
                break;
            }
            if (got == 0)
                break;
            filled += (size_t) got;
        }
        if (result.wasRead() && (juce::int64) filled > maxBytes)
            result.refusal = FileRefusal::tooLarge;
        result.bytes.setSize (result.wasRead() ? filled : 0);
    }
    ::close (fd);
    return result;
}
#endif

juce::String describeRefusal (FileRefusal refusal)
{
    switch (refusal)
    {
    case FileRefusal::none:
        return {};
    case FileRefusal::missing:
        return "no existe";
    case FileRefusal::notRegular:
        return "no es un fichero normal";
    case FileRefusal::tooLarge:
        return "es demasiado grande";
    case FileRefusal::unreadable:
        return "no se pudo leer";
    }
    return {};
}
} // namespace settings
