#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace libraryfile
{
/** Writes a file through a temporary sibling that is renamed over the target only
    after it was written and flushed completely, so a crash or a full disk never
    leaves a half-written file in place. Returns false (and leaves the target as it
    was) when any step fails. */
bool replaceFileAtomically (const juce::File& target, const std::function<void (juce::OutputStream&)>& write);
} // namespace libraryfile
