#include "core/AtomicFile.h"

#include <cstring>

namespace atomicfile
{
bool replace (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    if (! target.getParentDirectory().createDirectory().wasOk())
        return false;

    // A random name, so that two running copies of the program never write into the
    // same temporary file; it lives beside the target so the rename stays on one volume.
    const auto temp = target.getSiblingFile ("." + target.getFileName() + ".tmp-" +
                                             juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    bool written = false;
    {
        juce::FileOutputStream out (temp);

        if (out.openedOk())
        {
            written = numBytes == 0 || out.write (data, numBytes);
            out.flush(); // reaches the disk (fsync on POSIX) before the rename
            written = written && out.getStatus().wasOk();
        }
    }

    if (written && temp.replaceFileIn (target))
        return true;

    temp.deleteFile();
    return false;
}

bool replace (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    return replace (target, utf8, std::strlen (utf8));
}
} // namespace atomicfile
