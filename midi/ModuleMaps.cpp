#include "midi/ModuleMaps.h"

namespace modules
{
namespace
{
using namespace piece;

// Drum kits with two-zone toms send the rim on its own note; the notes are the modules' own
// defaults as their MIDI references list them. A module's pads for extra pieces (a fourth
// tom, a splash) play the nearest piece of the ten.
std::vector<DrumModule> makeModules()
{
    std::vector<DrumModule> list;

    list.push_back ({ defaultId, "General MIDI", {} }); // built from defaultMidiMap

    // Roland V-Drums (TD series), the kit defaults of the TD-17 / TD-27 generation.
    list.push_back ({ "roland-td",
                      "Roland TD",
                      {
                          { 36, kick },
                          { 38, snare },
                          { 40, snare, zone::rim },
                          { 37, snare, zone::crossStick },
                          { 48, tom1 },
                          { 50, tom1, zone::rim },
                          { 45, tom2 },
                          { 47, tom2, zone::rim },
                          { 43, tom3 },
                          { 58, tom3, zone::rim },
                          { 41, tom3 }, // a fourth tom (floor 2)
                          { 39, tom3, zone::rim },
                          { 42, hihat },
                          { 22, hihat, zone::edge },
                          { 46, hihat, zone::main, true },
                          { 26, hihat, zone::edge, true },
                          { 44, pedal },
                          { 49, crash1 },
                          { 55, crash1, zone::edge },
                          { 57, crash2 },
                          { 52, crash2, zone::edge },
                          { 51, ride },
                          { 59, ride, zone::edge },
                          { 53, ride, zone::bell },
                      } });

    // Alesis Nitro / Surge / Command / Strike defaults: the head and rim pairs of the V-Drums
    // layout, and the Nitro's half-open hi-hat note (the pedal decides how open it sounds).
    auto alesis = list.back().notes;
    alesis.push_back ({ 23, hihat });
    list.push_back ({ "alesis", "Alesis", std::move (alesis) });

    // Yamaha DTX (the DTX402 / DTX502 generation): open rim 40, closed rim 37, single-zone
    // toms 48 / 47 / 43, the crash's bow on 59 and its edge on 49, the ride's edge on 52 and
    // its cup on 53, the hi-hat's edge and the foot splash on notes of their own.
    list.push_back ({ "yamaha-dtx",
                      "Yamaha DTX",
                      {
                          { 36, kick },
                          { 35, kick },
                          { 38, snare },
                          { 40, snare, zone::rim },
                          { 37, snare, zone::crossStick },
                          { 31, snare }, // the snare with its wires off
                          { 34, snare, zone::rim },
                          { 27, snare, zone::crossStick },
                          { 48, tom1 },
                          { 47, tom2 },
                          { 43, tom3 },
                          { 42, hihat },
                          { 79, hihat, zone::edge },
                          { 46, hihat, zone::main, true },
                          { 78, hihat, zone::edge, true },
                          { 83, hihat, zone::main, true }, // foot splash
                          { 44, pedal },
                          { 59, crash1 },
                          { 49, crash1, zone::edge },
                          { 55, crash1, zone::edge }, // the crash's cup
                          { 57, crash2 },             // pad 8
                          { 51, ride },
                          { 52, ride, zone::edge },
                          { 53, ride, zone::bell },
                      } });

    // Yamaha DTXPLORER / DTXPRESS: the older modules' own layout, kick on 33 and snare on 31.
    list.push_back ({ "yamaha-dtxplorer",
                      "Yamaha DTXPLORER",
                      {
                          { 33, kick },
                          { 31, snare },
                          { 34, snare, zone::rim },
                          { 37, snare, zone::crossStick },
                          { 48, tom1 },
                          { 47, tom2 },
                          { 43, tom3 },
                          { 42, hihat },
                          { 46, hihat, zone::main, true },
                          { 85, hihat, zone::main, true }, // foot splash
                          { 44, pedal },
                          { 49, crash1 },
                          { 57, crash1, zone::edge },
                          { 55, crash2 }, // the "option" pad
                          { 51, ride },
                          { 52, ride, zone::edge },
                      } });

    return list;
}
} // namespace

const std::vector<DrumModule>& all()
{
    static const std::vector<DrumModule> list = makeModules();
    return list;
}

const DrumModule* find (const juce::String& id)
{
    for (const auto& m : all())
        if (id == m.id)
            return &m;
    return nullptr;
}

ModuleMap mapOf (const DrumModule& module)
{
    ModuleMap result;
    if (module.notes.empty())
    {
        result.map = defaultMidiMap();
        return result;
    }
    for (const auto& n : module.notes)
    {
        const int key = mapKey (10, n.note);
        result.map[key] = n.piece;
        const KeyArticulation a { n.zone, n.open };
        if (! a.isPlain())
            result.articulations[key] = a;
    }
    return result;
}
} // namespace modules
