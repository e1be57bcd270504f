#pragma once

#include <juce_core/juce_core.h>

/** Replacing a file so that a crash or a full disk mid-write never leaves a
    truncated one: the new content goes to a temporary file beside the target
    (same volume), is flushed to disk, and then replaces the target in one rename.
    Used by every writer of the program's own files. */
namespace atomicfile
{
/** Creates the target's folder if needed and replaces the target with the bytes.
    Returns false, leaving the target as it was, when any step fails. */
bool replace (const juce::File& target, const void* data, size_t numBytes);

/** The same with text, written as UTF-8 without a byte-order mark. */
bool replace (const juce::File& target, const juce::String& text);
} // namespace atomicfile
