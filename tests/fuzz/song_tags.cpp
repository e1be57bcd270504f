// Arbitrary bytes as a tagged song (the first byte chooses the extension), read as the
// library's indexer reads tags: no crash, no hang, and texts no longer than the file.

#include "FuzzSupport.h"

#include "library/LibraryIndexer.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using fuzzsupport::check;
    if (size < 1)
        return 0;

    static const char* const names[] = { "input.mp3", "input.wav", "input.flac", "input.ogg" };
    const auto file = fuzzsupport::writeInput (names[data[0] % 4], data + 1, size - 1);
    const auto tags = libraryindex::readSongTags (file);

    // Every character of a tag comes from at least one byte of the file.
    for (const auto* text : { &tags.title, &tags.artist, &tags.album })
        check (text->length() <= (int) size, "tag no longer than the file");
    file.deleteFile();
    return 0;
}
