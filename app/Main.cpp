#include "app/App.h"

#include <cstring>
#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (App)

// The program itself takes no arguments; --help and --version answer on the
// terminal, as any installed program does, without opening a window.
int main (int argc, char* argv[])
{
    if (argc == 2 && std::strcmp (argv[1], "--version") == 0)
    {
        std::cout << "tiskalon-studio " << JUCE_APPLICATION_VERSION_STRING << "\n";
        return 0;
    }
    if (argc == 2 && std::strcmp (argv[1], "--help") == 0)
    {
        std::cout << "usage: tiskalon-studio\n"
                     "Plays sampled drums for an electronic drum kit connected over MIDI, with\n"
                     "per-piece sound shaping and backing tracks from a music library. It takes no\n"
                     "arguments; its settings are kept in ~/.config/Ombrelux.\n\n"
                     "  --help       show this text\n"
                     "  --version    show the program's version\n";
        return 0;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
