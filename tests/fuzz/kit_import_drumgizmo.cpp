// Fuzz target: arbitrary bytes as a DrumGizmo "drumkit.xml" and as the instrument file it
// may name ("inst.xml"). Reading never crashes, keeps to its limits, and every recording it
// keeps lies inside the kit (no "..", no link out); importing writes only the kit.

#include "fuzz/KitImportFuzz.h"
#include "kits/DrumGizmoImport.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& place = importfuzz::place();
    place.kit.getChildFile ("drumkit.xml").replaceWithData (data, size);
    place.kit.getChildFile ("inst.xml").replaceWithData (data, size);

    const auto kit = drumgizmo::readKit (place.kit.getChildFile ("drumkit.xml"));
    check (kit.channels.size() <= drumgizmo::maxChannels, "too many channels");
    check ((int) kit.instruments.size() <= drumgizmo::maxInstruments, "too many instruments");
    const auto realKit = std::filesystem::canonical (place.kit.getFullPathName().toStdString());
    for (auto& i : kit.instruments)
    {
        check ((int) i.samples.size() <= drumgizmo::maxSamplesPerInstrument, "too many samples");
        for (auto& s : i.samples)
        {
            check (std::isfinite (s.power) && s.power > 0.0f, "power");
            for (auto& a : s.audioFiles)
            {
                check (a.file.isAChildOf (place.kit), "recording outside the kit folder");
                std::error_code ec;
                const auto real = std::filesystem::canonical (a.file.getFullPathName().toStdString(), ec).string();
                check (ec || real.rfind (realKit.string() + "/", 0) == 0, "recording leads out through a link");
                check (a.fileChannel >= 1 && a.fileChannel <= drumgizmo::maxChannels, "file channel");
            }
        }
    }

    const auto result = drumgizmo::importKit (kit, drumgizmo::defaultMicrophones (kit.channels), place.dest);
    if (result.succeeded())
        check (result.kitFolder.isAChildOf (place.dest), "kit written outside the destination");
    check (place.root.getChildFile ("outside.wav").getSize() > 0, "file outside the kit changed");
    place.dest.deleteRecursively();
    return 0;
}
