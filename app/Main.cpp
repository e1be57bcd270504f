#include "app/App.h"
#include "app/DisplayCheck.h"
#include "core/CommandLine.h"
#include "core/VersionText.h"

#include <cstdlib>
#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (App)

// The program itself takes no arguments; --help and --version answer on the
// terminal, as any installed program does, without opening a window.
int main (int argc, char* argv[])
{
    const commandline::Utf8Console console;
    const auto args = commandline::arguments (argc, argv);
    if (args.size() == 1 && args[0] == "--version")
    {
        std::cout << versionText ("tiskalon-studio", JUCE_APPLICATION_VERSION_STRING);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--help")
    {
        std::cout << "usage: tiskalon-studio\n"
                     "Plays sampled drums for an electronic drum kit connected over MIDI, with\n"
                     "per-piece sound shaping and backing tracks from a music library. It takes no\n"
                    #if JUCE_WINDOWS
                     "arguments; its settings are kept in %APPDATA%\\Ombrelux.\n\n"
                    #else
                     "arguments; its settings are kept in ~/.config/Ombrelux.\n\n"
                    #endif
                     "  --help       show this text\n"
                     "  --version    show the program's version\n";
        return 0;
    }

   #if JUCE_LINUX || JUCE_BSD
    // Without DISPLAY the framework would try ":0.0", which may be someone else's screen
    // or nothing at all; say so instead of guessing.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
    {
        std::cerr << *displaycheck::problemLine (display, false) << "\n";
        return 1;
    }
   #endif

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
   #if JUCE_WINDOWS
    // The framework reads the command line itself on Windows.
    return juce::JUCEApplicationBase::main ();
   #else
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
   #endif
}
