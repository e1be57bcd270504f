#include "engine/UiWake.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <cstdint>

UiWake::UiWake()
{
#if JUCE_LINUX || JUCE_BSD
    fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
}

UiWake::~UiWake()
{
#if JUCE_LINUX || JUCE_BSD
    if (fd >= 0)
        ::close (fd);
#endif
}

void UiWake::signal() noexcept
{
#if JUCE_LINUX || JUCE_BSD
    if (fd >= 0)
    {
        const std::uint64_t one = 1;
        // Non-blocking: a full counter (never reached) would refuse, never wait.
        [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
    }
#endif
}

void UiWake::consume() noexcept
{
#if JUCE_LINUX || JUCE_BSD
    if (fd >= 0)
    {
        std::uint64_t value = 0;
        [[maybe_unused]] const auto read = ::read (fd, &value, sizeof (value));
    }
#endif
}
