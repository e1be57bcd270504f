// Imports songs into a library file the way the library panel does (one background
// indexing job, merged on the message thread) and lists the library afterwards.
//
//   tiskalon-library-scan LIBRARY.xml FILE-OR-FOLDER...

#include "core/CommandLine.h"
#include "core/VersionText.h"
#include "library/LibraryModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace juce
{
// The framework's one-message dispatch; modal loops are off in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
juce::String minutesAndSeconds (double seconds)
{
    const auto whole = juce::jmax (0, (int)seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
} // namespace

int main (int argc, char** argv)
{
    const char* usage = "usage: tiskalon-library-scan LIBRARY.xml FILE-OR-FOLDER...\n"
                        "Imports songs (MP3, WAV, FLAC, Ogg Vorbis; folders are searched recursively) into a\n"
                        "library file the way the program's library panel does, then lists the library.\n\n"
                        "  --help       show this text\n"
                        "  --version    show the program's version\n";
    const commandline::Utf8Console console;
    const auto args = commandline::arguments (argc, argv);
    if (args.size() == 1 && args[0] == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version")
    {
        std::cout << versionText ("tiskalon-library-scan", JUCE_APPLICATION_VERSION_STRING);
        return 0;
    }
    if (args.size() < 2)
    {
        std::cerr << usage;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto libraryFile = cwd.getChildFile (args[0]);

    LibraryModel library ([] (const juce::File&) { return false; }, [] { return 0.0; }, [] { return 0.0; },
                          [] (double) {}, libraryFile);
    library.onStatusChanged = [] (const juce::String& s) { std::cout << "[" << s << "]\n"; };
    library.loadLibrary();

    juce::Array<juce::File> items;
    for (int i = 1; i < args.size(); ++i)
        items.add (cwd.getChildFile (args[i]));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    library.startIndexing (items);

    while (library.isIndexing())
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    std::cout << "indexed in " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms\n\n";

    for (const auto& t : library.getTracks())
        std::cout << minutesAndSeconds (t.duration) << "  " << t.title << "  |  " << t.artist << "  |  " << t.album
                  << "  |  " << juce::File (t.path).getFileName() << "\n";

    std::cout << "\n" << library.getTracks().size() << " songs in " << libraryFile.getFullPathName() << "\n";
    return 0;
}
