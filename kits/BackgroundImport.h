#pragma once

#include "kits/KitImport.h"

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace kitimport
{
/** One import (or re-mix) of a kit on a thread of its own, so that a kit of hundreds of
    files never holds up the window: started with the work to do, watched from a timer
    through getDone() and isFinished(), stopped early by cancel(), its result taken once
    it is finished. The destructor cancels and waits for the thread, which stops after the
    sample it is writing. Message thread, except the work itself. */
class BackgroundImport
{
public:
    using Work = std::function<ImportResult (ImportProgress&)>;

    BackgroundImport() = default;
    ~BackgroundImport();

    /** Starts the work; false (and nothing started) while another runs or waits to be taken. */
    bool start (Work work);

    /** Started, and its result not taken yet. */
    bool isBusy() const noexcept { return worker.joinable(); }
    /** The work has returned; takeResult() gives what it did. */
    bool isFinished() const noexcept { return state != nullptr && state->finished.load (std::memory_order_acquire); }
    /** The share done, 0..1 (0 when nothing runs). */
    double getDone() const noexcept { return state != nullptr ? state->progress.getDone() : 0.0; }
    void cancel() noexcept;

    /** The finished work's result, once (the thread is joined); nothing while it still runs. */
    std::optional<ImportResult> takeResult();

    BackgroundImport (const BackgroundImport&) = delete;
    BackgroundImport& operator= (const BackgroundImport&) = delete;

private:
    struct State
    {
        ImportProgress progress;
        ImportResult result;
        std::atomic<bool> finished { false };
    };

    std::shared_ptr<State> state;
    std::thread worker;
};
} // namespace kitimport
