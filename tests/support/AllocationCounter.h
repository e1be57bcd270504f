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
namespace testsupport
{
/** True when the hooks are compiled in. */
bool realtimeChecksActive() noexcept;

/** Arms counting on the constructing thread for its lifetime. Not nestable. */
class ScopedRealtimeCheck
{
public:
    ScopedRealtimeCheck() noexcept;
    ~ScopedRealtimeCheck() noexcept;

    /** Counts since construction, on this thread. */
    long allocations() const noexcept;
    long locks() const noexcept;

    /** Stops counting early (the counts stay readable). */
    void disarm() noexcept;

    ScopedRealtimeCheck (const ScopedRealtimeCheck&) = delete;
    ScopedRealtimeCheck& operator= (const ScopedRealtimeCheck&) = delete;

private:
    bool armed = true;
};
} // namespace testsupport
