// tiskalon-kit-import: turns a Hydrogen drumkit, an SFZ kit or a DrumGizmo kit into a kit
// folder of this program and prints what went where.

#include "core/CommandLine.h"
#include "core/VersionText.h"
#include "kits/KitDiscovery.h"
#include "kits/KitImport.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* usage = "Uso: tiskalon-kit-import ORIGEN [CARPETA-DESTINO]\n"
                    "  ORIGEN: un drumkit.xml de Hydrogen o de DrumGizmo, un kit de Hydrogen empaquetado\n"
                    "          (.h2drumkit), un archivo .sfz o una carpeta que tenga uno de ellos.\n"
                    "  CARPETA-DESTINO: donde se crea la carpeta del kit (por omisión, la carpeta de kits).\n";
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const commandline::Utf8Console console;
    const auto args = commandline::arguments (argc, argv);

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }
    if (args.contains ("--version"))
    {
        std::cout << versionText ("tiskalon-kit-import", JUCE_APPLICATION_VERSION_STRING);
        return 0;
    }
    if (args.isEmpty() || args.size() > 2)
    {
        std::cerr << usage;
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto source = cwd.getChildFile (args[0]);
    const auto destination = args.size() > 1 ? cwd.getChildFile (args[1]) : kits::standardKitsFolder();

    kitimport::removeLeftoverScratchFolders (destination);
    const auto result = kitimport::importKit (source, destination);
    for (auto& line : result.report)
        std::cout << line << "\n";
    return result.succeeded() ? 0 : 1;
}
