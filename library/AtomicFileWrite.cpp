#include "library/AtomicFileWrite.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace libraryfile
{
namespace
{
std::filesystem::path toNativePath (const juce::File& file)
{
#if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path (file.getFullPathName().toStdString());
#endif
}
} // namespace

bool replaceFileAtomically (const juce::File& target, const std::function<void (juce::OutputStream&)>& write)
{
    auto temp = target.getSiblingFile (target.getFileName() + ".tmp");

    // A stale temporary from an earlier crash would otherwise be appended to.
    if (temp.exists() && !temp.deleteFile())
        return false;

    auto out = std::make_unique<juce::FileOutputStream> (temp);

    if (!out->openedOk())
        return false;

    write (*out);
    out->flush(); // also syncs the data to disk
    const bool written = out->getStatus().wasOk();
    out.reset();

    if (written)
    {
        // rename() replaces the target in one step on every platform we build for.
        std::error_code error;
        std::filesystem::rename (toNativePath (temp), toNativePath (target), error);

        if (!error)
            return true;
    }

    temp.deleteFile();
    return false;
}
} // namespace libraryfile
