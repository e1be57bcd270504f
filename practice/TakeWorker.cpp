#include "practice/TakeWorker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct TakeWorker::State
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool running = false; // a job is running
    bool quit = false;
    bool exited = false;
    std::atomic<bool> cancelled { false };
};

TakeWorker::TakeWorker (juce::String name, int waitMs, bool runQueued)
    : state (std::make_shared<State>()), stopWaitMs (waitMs), runQueuedOnExit (runQueued)
{
    std::thread (
        [s = state, name]
        {
            juce::Thread::setCurrentThreadName (name);
            std::unique_lock<std::mutex> l (s->lock);
            for (;;)
            {
                s->wake.wait (l, [&] { return s->quit || ! s->jobs.empty(); });
                if (s->jobs.empty())
                    break; // quit, and nothing left to run
                auto job = std::move (s->jobs.front());
                s->jobs.pop_front();
                s->running = true;
                l.unlock();
                job (s->cancelled);
                job = nullptr; // what the job held goes here, off the lock
                l.lock();
                s->running = false;
                s->wake.notify_all();
            }
            s->exited = true;
            s->wake.notify_all();
        })
        .detach();
}

TakeWorker::~TakeWorker()
{
    std::deque<Job> dropped;
    {
        std::unique_lock<std::mutex> l (state->lock);
        state->quit = true;
        if (! runQueuedOnExit)
        {
            state->cancelled = true;
            dropped.swap (state->jobs);
        }
        state->wake.notify_all();
        if (stopWaitMs < 0)
            state->wake.wait (l, [&] { return state->exited; });
        else if (! state->wake.wait_for (l, std::chrono::milliseconds (stopWaitMs), [&] { return state->exited; }))
            state->cancelled = true; // past the wait: whatever still runs is asked to stop
    }
    // The thread owns the state too: if it is still in a job, it ends when the job does.
}

void TakeWorker::add (Job job)
{
    const std::lock_guard<std::mutex> l (state->lock);
    if (state->quit)
        return;
    state->jobs.push_back (std::move (job));
    state->wake.notify_all();
}

bool TakeWorker::isIdle() const
{
    const std::lock_guard<std::mutex> l (state->lock);
    return state->jobs.empty() && ! state->running;
}
