#include "core/CommandLine.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#endif

namespace commandline
{
#if JUCE_WINDOWS
juce::StringArray splitWideCommandLine (const wchar_t* commandLine)
{
    juce::StringArray items;
    int count = 0;
    if (auto** argv = CommandLineToArgvW (commandLine, &count))
    {
        for (int i = 0; i < count; ++i)
            items.add (juce::String (argv[i]));
        LocalFree (argv);
    }
    return items;
}
#endif

juce::StringArray arguments (int argc, char** argv)
{
#if JUCE_WINDOWS
    auto wide = splitWideCommandLine (GetCommandLineW());
    // The same count as the C runtime's: the wide line is the program's own.
    if (wide.size() == argc && argc > 0)
    {
        wide.remove (0);
        return wide;
    }
#endif
    juce::StringArray items;
    for (int i = 1; i < argc; ++i)
        items.add (juce::String::fromUTF8 (argv[i]));
    return items;
}

Utf8Console::Utf8Console()
{
#if JUCE_WINDOWS
    // 0 without a console (output into a file or a pipe): nothing to change then.
    previous = GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8)
        SetConsoleOutputCP (CP_UTF8);
#endif
}

Utf8Console::~Utf8Console()
{
#if JUCE_WINDOWS
    if (previous != 0 && previous != CP_UTF8)
        SetConsoleOutputCP (previous);
#endif
}
} // namespace commandline
