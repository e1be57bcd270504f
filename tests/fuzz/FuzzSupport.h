#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

/** Shared by the fuzz targets: a scratch folder for the whole run, and a check that stops
    the run with a message the log keeps. */
namespace fuzzsupport
{
/** A folder for the run's files, removed when the fuzzer exits. In memory where the system
    offers it: the settings writers flush every file to the disk, which on a real disk would
    slow each run down to a few dozen inputs a second. */
inline const juce::File& scratchFolder()
{
    struct Folder
    {
        static juce::File base()
        {
#if JUCE_LINUX
            const juce::File shm ("/dev/shm");
            if (shm.isDirectory() && shm.hasWriteAccess())
                return shm;
#endif
            return juce::File::getSpecialLocation (juce::File::tempDirectory);
        }
        juce::File folder = base().getChildFile ("tiskalon-fuzz-" + juce::Uuid().toString());
        Folder()
        {
            folder.createDirectory();
        }
        ~Folder()
        {
            folder.deleteRecursively();
        }
    };
    static const Folder f;
    return f.folder;
}

/** Writes the input bytes as a file of this name in the scratch folder. */
inline juce::File writeInput (const char* name, const std::uint8_t* data, std::size_t size)
{
    const auto file = scratchFolder().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

/** A broken promise: says which, then aborts so that libFuzzer keeps the input. */
inline void check (bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf (stderr, "broken promise: %s\n", what);
        std::abort();
    }
}
} // namespace fuzzsupport
