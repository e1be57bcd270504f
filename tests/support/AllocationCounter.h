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

/** Who took the locks counted while armed. A lock asked for by the framework's transport
    chain (juce::AudioTransportSource, the juce::ResamplingAudioSource inside it, the
    read-ahead juce::BufferingAudioSource it pulls from), or by framework code those call, is
    the transport's: each serialises its calls with its own CriticalSection, and a seek wakes
    the read-ahead thread (juce::TimeSliceThread, juce::WaitableEvent), by design, also when
    the player calls them from the audio thread (the loop jump, the start after a count-in).
    A lock asked for by our code, or by the framework on behalf of anything else, is ours and
    breaks the real-time rule. */
struct LockOrigins
{
    long transport = 0;
    long ours = 0;
    long unrecorded = 0;             // beyond the stacks kept; counted as ours
    std::vector<std::string> stacks; // one readable stack per different lock of ours
};

/** Arms counting on the constructing thread for its lifetime. Not nestable. */
class ScopedRealtimeCheck
{
public:
    /** recordLockStacks keeps the call stack of each lock (up to 256 a check) so that
        lockOrigins() can tell the framework transport's locks from ours. */
    explicit ScopedRealtimeCheck (bool recordLockStacks = false) noexcept;
    ~ScopedRealtimeCheck() noexcept;

    /** Counts since construction, on this thread. */
    long allocations() const noexcept;
    long locks() const noexcept;

    /** After disarm(), with recordLockStacks: the locks by origin. Allocates. Without
        recorded stacks every lock counts as ours. */
    LockOrigins lockOrigins() const;

    /** Stops counting early (the counts stay readable). */
    void disarm() noexcept;

    ScopedRealtimeCheck (const ScopedRealtimeCheck&) = delete;
    ScopedRealtimeCheck& operator= (const ScopedRealtimeCheck&) = delete;

private:
    bool armed = true;
};
} // namespace testsupport
