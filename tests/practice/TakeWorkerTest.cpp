// The takes' worker threads at the owner's exit: a job that stops when asked is waited for,
// one that does not (a disk that never answers) does not hold the exit and still ends
// safely later on the state it owns; queued jobs are dropped unless they must not be lost.

#include "practice/TakeWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
struct Probe
{
    std::atomic<bool> started { false };
    std::atomic<bool> release { false };
    std::atomic<bool> sawCancel { false };
    std::atomic<bool> finished { false };
    std::atomic<int> queuedRan { 0 };
};

void waitFor (const std::atomic<bool>& flag)
{
    while (! flag.load())
        std::this_thread::yield();
}
} // namespace

TEST (TakeWorker, ExitWaitsForAJobThatStopsAndDropsOrRunsTheQueued)
{
    struct Case
    {
        bool runQueuedOnExit;
        bool cancelled; // what the running job is told
        int queuedRan;
    };
    for (const auto& c : { Case { false, true, 0 }, Case { true, false, 2 } })
    {
        SCOPED_TRACE (c.runQueuedOnExit ? "queued jobs run" : "queued jobs dropped");
        auto probe = std::make_shared<Probe>();
        {
            TakeWorker worker ("test worker", 10000, c.runQueuedOnExit);
            worker.add ([probe] (const std::atomic<bool>& cancelled)
                        {
                            probe->started = true;
                            while (! cancelled.load() && ! probe->release.load())
                                std::this_thread::yield();
                            probe->sawCancel = cancelled.load();
                            probe->finished = true;
                        });
            for (int i = 0; i < 2; ++i)
                worker.add ([probe] (const std::atomic<bool>&) { ++probe->queuedRan; });
            waitFor (probe->started);
            if (c.runQueuedOnExit)
                probe->release = true; // a job that must not be lost is never told to stop
        }
        EXPECT_TRUE (probe->finished.load()) << "the exit did not wait for the running job";
        EXPECT_EQ (probe->sawCancel.load(), c.cancelled);
        EXPECT_EQ (probe->queuedRan.load(), c.queuedRan);
    }
}

TEST (TakeWorker, AJobThatDoesNotStopDoesNotHoldTheExitAndEndsLater)
{
    auto probe = std::make_shared<Probe>();
    {
        TakeWorker worker ("test worker", 50);
        worker.add ([probe] (const std::atomic<bool>& cancelled)
                    {
                        probe->started = true;
                        waitFor (probe->release); // deaf to the cancel, as a hung read is
                        probe->sawCancel = cancelled.load();
                        probe->finished = true;
                    });
        waitFor (probe->started);
    } // an unbounded wait would never return here
    EXPECT_FALSE (probe->finished.load());
    probe->release = true;
    waitFor (probe->finished);
    EXPECT_TRUE (probe->sawCancel.load()) << "past the wait, the job is asked to stop";
}
