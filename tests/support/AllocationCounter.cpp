#include "support/AllocationCounter.h"

#include <juce_core/system/juce_TargetPlatform.h>

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TISKALON_REALTIME_HOOKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TISKALON_REALTIME_HOOKS 0
#endif
#endif

#ifndef TISKALON_REALTIME_HOOKS
#if JUCE_LINUX && defined(__GLIBC__)
#define TISKALON_REALTIME_HOOKS 1
#else
#define TISKALON_REALTIME_HOOKS 0
#endif
#endif

#if TISKALON_REALTIME_HOOKS
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#endif

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace
{
// Plain thread-locals in the executable live in static TLS: reading them never allocates.
thread_local bool armedHere = false;
thread_local bool recordingStacks = false;
thread_local bool insideHook = false; // the unwinder may lock while a stack is taken
thread_local long allocationCount = 0;
thread_local long lockCount = 0;
thread_local int stackCount = 0;
#if TISKALON_REALTIME_HOOKS
constexpr int maxStacks = 256;
constexpr int maxDepth = 24;
thread_local int stackDepth[maxStacks];
thread_local void* stackFrames[maxStacks][maxDepth];
#endif

[[maybe_unused]] inline void noteAllocation() noexcept
{
    if (armedHere && ! insideHook)
        ++allocationCount;
}

[[maybe_unused]] inline void noteLock() noexcept
{
    if (! armedHere || insideHook)
        return;
    ++lockCount;
#if TISKALON_REALTIME_HOOKS
    if (recordingStacks && stackCount < maxStacks)
    {
        insideHook = true;
        stackDepth[stackCount] = backtrace (stackFrames[stackCount], maxDepth);
        ++stackCount;
        insideHook = false;
    }
#endif
}

#if TISKALON_REALTIME_HOOKS
/** The demangled name of the function holding a code address; empty when it is not in
    the dynamic symbol table (the test binary exports its symbols for this). */
std::string lookUpFunction (void* address)
{
    Dl_info info {};
    if (dladdr (address, &info) == 0 || info.dli_sname == nullptr)
        return {};
    int status = 0;
    char* demangled = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
    std::free (demangled);
    return name;
}

/** lookUpFunction, remembered: a symbol lookup scans the whole table, and a faulty block
    may take the same few locks again and again. */
std::string functionAt (void* address)
{
    static std::map<void*, std::string> names;
    auto known = names.find (address);
    if (known == names.end())
        known = names.emplace (address, lookUpFunction (address)).first;
    return known->second;
}

bool startsWith (const std::string& s, const char* prefix)
{
    return s.rfind (prefix, 0) == 0;
}
#endif
} // namespace

namespace testsupport
{
bool realtimeChecksActive() noexcept
{
    return TISKALON_REALTIME_HOOKS != 0;
}

ScopedRealtimeCheck::ScopedRealtimeCheck (bool recordLockStacks) noexcept
{
#if TISKALON_REALTIME_HOOKS
    if (recordLockStacks)
    {
        // The first unwind loads the unwinder library, which allocates: do it unarmed.
        static const bool primed = []
        {
            void* frames[2];
            return backtrace (frames, 2) > 0;
        }();
        (void) primed;
    }
#endif
    allocationCount = 0;
    lockCount = 0;
    stackCount = 0;
    recordingStacks = recordLockStacks;
    armedHere = true;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck() noexcept
{
    disarm();
}

void ScopedRealtimeCheck::disarm() noexcept
{
    if (armed)
        armedHere = false;
    armed = false;
}

long ScopedRealtimeCheck::allocations() const noexcept
{
    return allocationCount;
}
long ScopedRealtimeCheck::locks() const noexcept
{
    return lockCount;
}

LockOrigins ScopedRealtimeCheck::lockOrigins() const
{
    LockOrigins origins;
    origins.unrecorded = lockCount - stackCount;
    origins.ours = origins.unrecorded;
#if TISKALON_REALTIME_HOOKS
    std::set<std::string> seen;
    for (int k = 0; k < stackCount; ++k)
    {
        // Frame 0 is the hook's own; walk out from the caller of the lock function.
        std::vector<std::string> names;
        for (int f = 1; f < stackDepth[k]; ++f)
            names.push_back (functionAt (stackFrames[k][f]));

        // Past the lock machinery to the function that asked for the lock.
        size_t first = 0;
        while (first < names.size() &&
               (startsWith (names[first], "pthread_mutex_") || startsWith (names[first], "juce::CriticalSection::") ||
                startsWith (names[first], "juce::GenericScopedLock") || startsWith (names[first], "std::mutex::")))
            ++first;

        ++origins.ours;
        std::string text;
        for (size_t f = first; f < names.size(); ++f)
            text += "  " + (names[f].empty() ? std::string ("?") : names[f]) + "\n";
        if (seen.insert (text).second)
            origins.stacks.push_back (text);
    }
#else
    origins.ours = lockCount;
#endif
    return origins;
}
} // namespace testsupport

#if TISKALON_REALTIME_HOOKS

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

// glibc's own allocator entry points; forwarding to them avoids calling back into
// the replacements below.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

// Heap.
extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        noteAllocation();
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }

    void free (void* p)
    {
        __libc_free (p);
    }
}

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAlignedOrThrow (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAlignedOrThrow (size, a);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((std::size_t) a, size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((std::size_t) a, size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    __libc_free (p);
}

// Locks. The executable's definitions take precedence over the C library's for every
// caller outside it (the framework, the C++ runtime). The real functions are looked
// up with dlsym (RTLD_NEXT) on first use; glibc's dlsym takes only its internal locks.
namespace
{
using MutexFunction = int (*) (pthread_mutex_t*);

MutexFunction nextDefinition (std::atomic<MutexFunction>& cache, const char* name) noexcept
{
    auto f = cache.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
        cache.store (f, std::memory_order_release);
    }
    return f;
}

std::atomic<MutexFunction> realLock { nullptr };
std::atomic<MutexFunction> realTryLock { nullptr };
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteLock();
        return nextDefinition (realLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        noteLock();
        return nextDefinition (realTryLock, "pthread_mutex_trylock") (m);
    }
}

#endif
