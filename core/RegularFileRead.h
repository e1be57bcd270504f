#pragma once

#include <juce_core/juce_core.h>

/** Reading a whole file from the data folder (settings, library, history) without the
    hazards of a plain open: a FIFO, a device or a socket put there in place of a file
    would block the reader in open() or read() for ever (a frozen window at start, a
    worker that never ends), and a huge file would be read whole into memory. Any
    thread. */
namespace settings
{
/** Why a file was not read. */
enum class FileRefusal
{
    none,       // read
    missing,    // no such file (or not even its folder)
    notRegular, // a folder, FIFO, device or socket: never opened for reading
    tooLarge,   // more than the reader's limit
    unreadable  // no permission, or a read error
};

struct RegularFileContent
{
    juce::MemoryBlock bytes;
    FileRefusal refusal = FileRefusal::missing;

    bool wasRead() const noexcept { return refusal == FileRefusal::none; }
};

/** The whole content of the file when it is a regular file (a symbolic link to one
    counts) of at most maxBytes; otherwise nothing and why. The file is never opened
    when it is not a regular file, and is opened so that a file swapped for a FIFO
    between the check and the open cannot block either. */
RegularFileContent readRegularFile (const juce::File& file, juce::int64 maxBytes);

/** True when the file exists and is a regular file (or a link to one). */
bool isRegularFile (const juce::File& file);

/** The Spanish words for a refusal, as the program shows them ("no es un fichero
    normal"); empty for none. */
juce::String describeRefusal (FileRefusal refusal);
} // namespace settings
