#pragma once

/** Test-only checks of the real-time rules: counts heap allocations and mutex locks
    made by one thread while it is armed.

    The test binary replaces the global operator new and delete (every variant) and,
    with glibc, malloc, calloc, realloc and the aligned allocators, and interposes
    pthread_mutex_lock and pthread_mutex_trylock (forwarding to the next
    definitions, found with dlsym (RTLD_NEXT)). Each counts only on a thread whose ScopedRealtimeCheck
    is alive, so other threads (a producer, the framework's) are never counted.

    The hooks exist on Linux builds without sanitizers (which bring their own
    allocator and lock interceptors); elsewhere realtimeChecksActive() is false and tests should
    skip their assertions. */
#include <string>
#include <vector>

namespace testsupport
{
/** True when the hooks are compiled in. */
bool realtimeChecksActive() noexcept;

/** Why the counts are not checked where realtimeChecksActive() is false. */
inline constexpr const char* noRealtimeHooks =
    "the allocation and lock hooks are compiled out of this build (sanitizers, Windows): the counts are not checked";

/** Who took the locks counted while armed. Every lock on the audio thread breaks the
    real-time rule, whoever asks for it, the framework included: the song path copies from a
    ring of its own and takes none. The stacks say where each different lock came from. */
struct LockOrigins
{
    long ours = 0;                   // every lock counted
    long unrecorded = 0;             // beyond the stacks kept
    std::vector<std::string> stacks; // one readable stack per different lock
};

/** Arms counting on the constructing thread for its lifetime. Not nestable. */
class ScopedRealtimeCheck
{
public:
    /** recordLockStacks keeps the call stack of each lock (up to 256 a check) so that
        lockOrigins() can say where they were taken. */
    explicit ScopedRealtimeCheck (bool recordLockStacks = false) noexcept;
    ~ScopedRealtimeCheck() noexcept;

    /** Counts since construction, on this thread. */
    long allocations() const noexcept;
    long locks() const noexcept;

    /** After disarm(), with recordLockStacks: the locks and where they were taken.
        Allocates. */
    LockOrigins lockOrigins() const;

    /** Stops counting early (the counts stay readable). */
    void disarm() noexcept;

    ScopedRealtimeCheck (const ScopedRealtimeCheck&) = delete;
    ScopedRealtimeCheck& operator= (const ScopedRealtimeCheck&) = delete;

private:
    bool armed = true;
};
} // namespace testsupport

/** Before a test's allocation and lock count assertions (after its other ones): where the
    hooks are compiled out, the test reports itself skipped, with the reason, instead of
    passing on counts that were never taken. */
#define TISKALON_SKIP_WITHOUT_REALTIME_HOOKS()                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! testsupport::realtimeChecksActive())                                                                     \
            GTEST_SKIP() << testsupport::noRealtimeHooks;                                                              \
    } while (false)
