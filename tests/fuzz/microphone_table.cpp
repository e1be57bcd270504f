// Arbitrary bytes as an imported kit's "microfonos-v1.xml": reading never crashes, keeps
// to its limits, and what it keeps survives a write and a read.

#include "fuzz/FuzzSupport.h"
#include "kits/DrumGizmoImport.h"

#include <cmath>
#include <set>

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    struct Folder
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tiskalon-fuzz-microphones-" + juce::Uuid().toString());
        Folder() { folder.createDirectory(); }
        ~Folder() { folder.deleteRecursively(); }
    };
    static const Folder f;

    if (! f.folder.getChildFile (drumgizmo::microphoneFileName).replaceWithData (data, size) && size > 0)
        return 0;
    const auto table = drumgizmo::readMicrophoneTable (f.folder);
    if (! table)
        return 0;
    check ((int) table->microphones.size() <= drumgizmo::maxChannels, "table: too many microphones");
    check (table->source == juce::File() || juce::File::isAbsolutePath (table->source.getFullPathName()), "table: source");
    std::set<juce::String> names;
    for (auto& m : table->microphones)
    {
        check (m.channel.isNotEmpty() && m.channel.length() <= drumgizmo::maxChannelNameLength, "table: channel name");
        check (names.insert (m.channel).second, "table: a channel twice");
        check (std::isfinite (m.gain) && m.gain >= 0.0f && m.gain <= drumgizmo::maxMicrophoneGain, "table: gain");
        check (std::isfinite (m.pan) && m.pan >= -1.0f && m.pan <= 1.0f, "table: pan");
    }
    const auto back = drumgizmo::parseMicrophoneTable (drumgizmo::microphoneTableText (*table));
    check (back && back->source == table->source && back->microphones.size() == table->microphones.size(),
           "table: changed by a write and a read");
    for (size_t i = 0; back && i < back->microphones.size() && i < table->microphones.size(); ++i)
        check (back->microphones[i].channel == table->microphones[i].channel
                   && std::abs (back->microphones[i].gain - table->microphones[i].gain) <= 1.0e-5f * (1.0f + table->microphones[i].gain)
                   && std::abs (back->microphones[i].pan - table->microphones[i].pan) <= 1.0e-5f,
               "table: a microphone changed by a write and a read");
    return 0;
}
