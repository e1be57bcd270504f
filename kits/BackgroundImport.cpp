/*
 * Runs one import on its own thread; the thread stays joinable until takeResult(), which is what
 * makes start() refuse a second one.
 */
#include "kits/BackgroundImport.h"

namespace kitimport
{
BackgroundImport::~BackgroundImport()
{
    cancel();
    if (worker.joinable())
        worker.join();
}

bool BackgroundImport::start (Work work)
{
    if (worker.joinable() || work == nullptr)
        return false;
    state = std::make_shared<State>();
    worker = std::thread ([s = state, work = std::move (work)]
    {
        s->result = work (s->progress);
        // Must follow the write of result: a reader that sees true also sees the whole result.
        s->finished.store (true, std::memory_order_release);
    });
    return true;
}

void BackgroundImport::cancel() noexcept
{
    if (state != nullptr)
        state->progress.cancel();
}

std::optional<ImportResult> BackgroundImport::takeResult()
{
    if (! isFinished() || ! worker.joinable())
        return std::nullopt;
    worker.join();
    return std::move (state->result);
}
} // namespace kitimport
