#pragma once

#include <juce_core/juce_core.h>

/** The command line of every program of the package, as the user typed it. */
namespace commandline
{
/** The arguments after the program's name, as UTF-8-backed strings. On Windows argv
    holds them in the system code page, which turns letters outside it into '?' and
    mangles any UTF-8 reading of the rest ("Canción" in code page 1252 is not UTF-8);
    they are read from the wide command line Windows keeps instead, and argv is used
    only where that cannot be read. */
juce::StringArray arguments (int argc, char** argv);

/** While it lives, a console shows the UTF-8 the program prints (std::cout writes a
    juce::String as UTF-8); the console's own code page comes back afterwards, as the
    console outlives the program. Nothing to do on Linux. */
class Utf8Console
{
public:
    Utf8Console();
    ~Utf8Console();

private:
   #if JUCE_WINDOWS
    unsigned int previous = 0; // the console's code page before
   #endif
    JUCE_DECLARE_NON_COPYABLE (Utf8Console)
};

#if JUCE_WINDOWS
/** A wide command line split as Windows splits it for a C program; the first item is
    the program itself. */
juce::StringArray splitWideCommandLine (const wchar_t* commandLine);
#endif
} // namespace commandline
