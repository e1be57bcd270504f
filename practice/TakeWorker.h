#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** A thread that runs take jobs one after another: reading the list, turning journals into
    takes, exporting. Each kind of work has its own, so that a long export holds neither the
    list nor a take just stopped.

    A job is given a flag that is set when the worker goes; long jobs look at it and stop.
    The destructor drops the jobs not started (unless told to run them) and waits at most stopWaitMs for the running
    one: a job that cannot finish (a file system that does not answer) is left to end on its
    own thread, which keeps what it needs alive, instead of holding the program's exit. Jobs
    must therefore own what they use (values, shared state, weak references). */
class TakeWorker
{
public:
    using Job = std::function<void (const std::atomic<bool>& cancelled)>;

    /** runQueuedOnExit: the destructor lets the queued jobs run (within stopWaitMs) instead
        of dropping them, and does not set the flag: for work that must not be lost.
        stopWaitMs < 0: the destructor waits for the running job however long it takes
        (for a job that uses what the owner holds; it must stop soon once cancelled). */
    explicit TakeWorker (juce::String name, int stopWaitMs = 1500, bool runQueuedOnExit = false);
    ~TakeWorker();

    /** Any thread. */
    void add (Job job);

    /** No job queued or running. */
    bool isIdle() const;

private:
    struct State;
    std::shared_ptr<State> state;
    int stopWaitMs;
    bool runQueuedOnExit;

    JUCE_DECLARE_NON_COPYABLE (TakeWorker)
};
