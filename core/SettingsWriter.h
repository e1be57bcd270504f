#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** The one writer of the program's settings and library files.

    While it runs (the application starts it and finishes it at exit), a save only hands
    the file's whole new content to it and returns at once; one background thread writes
    each file atomically (temporary file, flush, rename) and, for an XML settings file,
    first keeps an unreadable old file as ".bak". Of several saves of one file that are
    still waiting, only the newest is written. Readers of those files ask for the waiting
    content first, so a save is seen at once by the next read, as if it had hit the disk.

    When it does not run (tools, most tests), every save is written before it returns.
    Any thread may call every function here. */
namespace settingswriter
{
/** Starts the background thread; later saves are queued. */
void start();

/** Waits until every queued save is on disk, stops the thread and goes back to writing
    at once. Called at exit. */
void finish();

/** Waits until every save queued so far is written; the thread keeps running. */
void flush();

/** True while saves are queued rather than written at once. */
bool isRunning();

/** Saves the file's whole content. When keepUnreadableUnlessRoot is not empty, an existing
    file that does not parse as XML with that root element is first copied to its ".bak",
    and nothing is written when that copy fails. Queued while the writer runs (then always
    true); otherwise written at once, and the result tells whether it was. */
bool save (const juce::File& target, juce::MemoryBlock content, const juce::String& keepUnreadableUnlessRoot = {});

/** Content made where it is needed: on the writer's thread, or by a reader that asks
    before the write. It must be safe to call on any thread, more than once. */
using Producer = std::function<juce::MemoryBlock()>;

/** The same with the content made by produce, so that turning a large document into text
    stays off the message thread too. */
bool save (const juce::File& target, Producer produce, const juce::String& keepUnreadableUnlessRoot = {});

/** The content of a save of this file that is not yet on disk; nothing when none waits. */
std::optional<juce::MemoryBlock> waitingContent (const juce::File& target);

/** Testing: every write first sleeps this long, to show that nobody waits for it. */
void setWriteDelayForTesting (int milliseconds);
} // namespace settingswriter
