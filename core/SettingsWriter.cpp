/*
 * Queues whole-file saves for one background thread, using a map from full path to the newest
 * producer and a deque that gives the write order, both guarded by one mutex that is released
 * while content is produced or written. A map entry outlives its place in the deque until its
 * write ends, which lets readers find content still in flight and lets flush tell when the work is
 * done. Without a running thread, or once finish has begun, save writes on the caller's thread
 * instead.
 */
#include "core/SettingsWriter.h"

#include "core/AtomicFile.h"
#include "core/SettingsFile.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace settingswriter
{
namespace
{
struct Waiting
{
    Producer produce;
    juce::String keepUnreadableUnlessRoot;
    bool queued = false; // false while the thread writes it and nothing newer came
};

bool writeNow (const juce::File& target, const juce::MemoryBlock& content, const juce::String& rootTag)
{
    if (rootTag.isNotEmpty() && settings::isUnreadableSettingsFile (target, rootTag) && ! settings::keepBackupCopy (target))
        return false;

    return atomicfile::replace (target, content.getData(), content.getSize());
}

class Writer
{
public:
    void start()
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (thread.joinable())
            return;
        stopping = false;
        thread = std::thread ([this] { run(); });
    }

    void finish()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (! thread.joinable())
                return;
            // Set under the mutex so that run cannot test its condition and then miss the
            // notification.
            stopping = true;
        }
        wake.notify_all();
        // Joined with the mutex released, because run needs it to drain the queue.
        thread.join();
        std::lock_guard<std::mutex> lock (mutex);
        thread = {};
    }

    void flush()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Tests the map and not the deque, which is already empty while the last file is being
        // written; saves added during the wait prolong it.
        done.wait (lock, [this] { return waiting.empty() || ! thread.joinable(); });
    }

    bool isRunning()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return thread.joinable() && ! stopping;
    }

    bool save (const juce::File& target, Producer produce, const juce::String& rootTag)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (thread.joinable() && ! stopping)
            {
                const auto key = target.getFullPathName();
                auto& entry = waiting[key];
                entry.produce = std::move (produce);
                entry.keepUnreadableUnlessRoot = rootTag;
                // A path already in the deque keeps its place: saving A, B, then A again before
                // any write leaves the order A, B, with A's newer content.
                if (! entry.queued)
                {
                    entry.queued = true;
                    order.push_back (key);
                }
                wake.notify_one();
                return true;
            }
        }
        return writeNow (target, produce(), rootTag);
    }

    std::optional<juce::MemoryBlock> waitingContent (const juce::File& target)
    {
        Producer produce;
        {
            std::lock_guard<std::mutex> lock (mutex);
            const auto found = waiting.find (target.getFullPathName());
            if (found == waiting.end())
                return std::nullopt;
            produce = found->second.produce;
        }
        // Called without the lock, so a slow producer holds up no save; the writer thread may be
        // running the same producer at this moment.
        return produce();
    }

    std::atomic<int> writeDelayMs { 0 };

    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // first.
    ~Writer() { finish(); }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return ! order.empty() || stopping; });
            if (order.empty())
                break; // stopping, and everything is written

            const auto key = order.front();
            order.pop_front();
            auto& entry = waiting[key];
            entry.queued = false;
            // Copied, not moved: the entry must still serve waitingContent during the write, and a
            // newer save may replace its producer once the lock is released.
            const auto produce = entry.produce;
            const auto rootTag = entry.keepUnreadableUnlessRoot;
            lock.unlock();

            if (const int delay = writeDelayMs.load(); delay > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (delay));
            // A failed write is not retried here: the next save of the file tries again.
            writeNow (juce::File (key), produce(), rootTag);

            lock.lock();
            // Readers see the waiting content until the file holds it; a newer save queued
            // meanwhile keeps its entry.
            if (const auto found = waiting.find (key); found != waiting.end() && ! found->second.queued)
                waiting.erase (found);
            if (waiting.empty())
                done.notify_all();
        }
        done.notify_all();
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::map<juce::String, Waiting> waiting;
    std::deque<juce::String> order;
    std::thread thread;
    bool stopping = false;
};

Writer& writer()
{
    static Writer instance;
    return instance;
}
} // namespace

void start() { writer().start(); }
void finish() { writer().finish(); }
void flush() { writer().flush(); }
bool isRunning() { return writer().isRunning(); }

bool save (const juce::File& target, juce::MemoryBlock content, const juce::String& keepUnreadableUnlessRoot)
{
    // Copies of the lambda share this one block, so copying the producer under the lock costs a
    // pointer; the bytes are copied only when it is called.
    auto shared = std::make_shared<const juce::MemoryBlock> (std::move (content));
    return writer().save (target, [shared] { return *shared; }, keepUnreadableUnlessRoot);
}

bool save (const juce::File& target, Producer produce, const juce::String& keepUnreadableUnlessRoot)
{
    return writer().save (target, std::move (produce), keepUnreadableUnlessRoot);
}

std::optional<juce::MemoryBlock> waitingContent (const juce::File& target)
{
    return writer().waitingContent (target);
}

void setWriteDelayForTesting (int milliseconds)
{
    writer().writeDelayMs = milliseconds;
}
} // namespace settingswriter
