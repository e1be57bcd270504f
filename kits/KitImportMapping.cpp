#include "kits/KitImport.h"

#include "core/PieceModel.h"
#include "engine/SampleBank.h"
#include "kits/KitLoader.h"
#include "kits/KitManifest.h"
#include "midi/Articulation.h"

#include <algorithm>
#include <set>

namespace kitimport
{
namespace
{
/** The words of a name: camel case and letter/digit boundaries split, lower case, and
    each pair of neighbours also joined ("hi hat" gives "hihat" too). */
std::set<juce::String> wordsOf (const juce::String& name)
{
    juce::StringArray words;
    juce::String current;
    juce::juce_wchar prev = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (! juce::CharacterFunctions::isLetterOrDigit (c))
        {
            if (current.isNotEmpty())
                words.add (current.toLowerCase());
            current.clear();
            prev = 0;
            continue;
        }
        const bool boundary =
            current.isNotEmpty() &&
            ((juce::CharacterFunctions::isLowerCase (prev) && juce::CharacterFunctions::isUpperCase (c)) ||
             (juce::CharacterFunctions::isDigit (prev) != juce::CharacterFunctions::isDigit (c)));
        if (boundary)
        {
            words.add (current.toLowerCase());
            current.clear();
        }
        current << juce::String::charToString (c);
        prev = c;
    }
    if (current.isNotEmpty())
        words.add (current.toLowerCase());

    std::set<juce::String> set (words.begin(), words.end());
    for (int i = 0; i + 1 < words.size(); ++i)
        set.insert (words[i] + words[i + 1]);
    return set;
}

bool hasAny (const std::set<juce::String>& words, std::initializer_list<const char*> list)
{
    for (auto* w : list)
        if (words.count (w) != 0)
            return true;
    return false;
}

/** A number in the name above 1 ("Snare 2", "Ride 2"): a second choice for one slot. */
bool namesSecond (const std::set<juce::String>& words)
{
    return hasAny (words, { "2", "3", "4", "5", "6", "7", "8", "9", "b" });
}

SlotCandidates make (std::vector<int> slots, int score, const char* why)
{
    SlotCandidates c;
    c.slots = std::move (slots);
    c.score = score;
    c.why = why;
    return c;
}

juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}
} // namespace

//==============================================================================
SlotCandidates candidatesFromName (const juce::String& name)
{
    const auto w = wordsOf (name);

    // A zone of a piece ("Snare Rimshot", "Side Stick", "Ride Bell", "Crash Edge"): that
    // zone's own sounds, of the piece the name also says (a rim of the snare by default).
    if (! hasAny (w, { "cowbell", "cencerro", "roll", "redoble", "baqueta", "baquetas", "sticks" }))
    {
        const bool cross = hasAny (w, { "sidestick", "crossstick", "xstick", "rimclick" })
                           || (hasAny (w, { "stick" }) && hasAny (w, { "side", "cross", "x" }));
        const bool rim = ! cross && hasAny (w, { "rim", "rimshot", "aro" });
        const bool bell = hasAny (w, { "bell", "bells", "campana" });
        const bool edge = hasAny (w, { "edge", "borde" });
        if (cross || rim || bell || edge)
        {
            const auto zoned = [] (std::vector<int> slots, int z)
            {
                std::vector<int> places;
                for (const int s : slots)
                    if (const int p = kits::zoneSlotFor (s, z); p >= 0)
                        places.push_back (p);
                return places;
            };
            const bool tom = hasAny (w, { "tom", "toms", "timbal", "floortom", "racktom", "ft" });
            const bool hat = hasAny (w, { "hihat", "hh", "hat", "charles" });
            const bool crash = hasAny (w, { "crash", "crsh" });
            const bool ride = hasAny (w, { "ride", "rd" });
            const bool two = namesSecond (w);
            std::vector<int> pieces;
            int z = zone::main;
            if (cross)
                pieces = { piece::snare }, z = zone::crossStick;
            else if (rim)
            {
                z = zone::rim;
                if (tom && hasAny (w, { "floor", "floortom", "ft", "low", "3" }))
                    pieces = { piece::tom3 };
                else if (tom && hasAny (w, { "mid", "2" }))
                    pieces = { piece::tom2, piece::tom1 };
                else if (tom)
                    pieces = { piece::tom1, piece::tom2, piece::tom3 };
                else
                    pieces = { piece::snare };
            }
            else if (bell)
                pieces = { piece::ride }, z = zone::bell;
            else
            {
                z = zone::edge;
                if (hat)
                    pieces = { piece::hihat };
                else if (ride)
                    pieces = { piece::ride };
                else if (crash || ! ride)
                    pieces = two ? std::vector<int> { piece::crash2, piece::crash1 } : std::vector<int> { piece::crash1, piece::crash2 };
            }
            auto places = zoned (pieces, z);
            if (! places.empty())
                return make (std::move (places), 30, "nombre");
        }
    }

    // Not the main sound of its piece: such an instrument takes no slot at all.
    if (hasAny (w, { "stick", "sticks", "roll", "redoble", "baqueta", "baquetas", "cencerro", "cowbell" }))
    {
        auto c = make ({}, 0, "nombre");
        c.notMainSound = ! hasAny (w, { "cowbell", "cencerro" });
        return c;
    }

    const int second = namesSecond (w) ? 3 : 0;

    if (hasAny (w, { "tom", "toms", "timbal", "timbales", "floortom", "racktom", "ft" }))
    {
        if (hasAny (w, { "floor", "floortom", "ft", "piso", "base", "goliat", "suelo" }))
            return make ({ piece::tom3 }, 34, "nombre");
        if (hasAny (w, { "low", "lo", "bajo", "grave", "3", "4", "5" }))
            return make ({ piece::tom3, piece::tom2 }, 32, "nombre");
        if (hasAny (w, { "mid", "middle", "medio", "med", "2" }))
            return make ({ piece::tom2, piece::tom1, piece::tom3 }, 32, "nombre");
        if (hasAny (w, { "hi", "high", "alto", "agudo", "1" }))
            return make ({ piece::tom1, piece::tom2 }, 32, "nombre");
        return make ({ piece::tom1, piece::tom2, piece::tom3 }, 24, "nombre");
    }

    if (hasAny (w, { "hihat", "hihats", "hh", "hat", "hats", "charles", "charleston", "contratiempo", "ohh", "chh",
                     "phh" }))
    {
        if (hasAny (w, { "half", "halfopen", "semi", "semiopen", "semiabierto", "semiabierta", "medio", "media",
                         "medioabierto", "medioabierta" }))
            return make ({ slot::halfOpenHiHat }, 36, "nombre");
        if (hasAny (w, { "pedal", "foot", "pie", "chick", "pisado", "phh" }))
            return make ({ piece::pedal }, 34, "nombre");
        if (hasAny (w, { "open", "opened", "abierto", "abierta", "op", "ohh" }))
            return make ({ slot::openHiHat }, 34, "nombre");
        if (hasAny (w, { "closed", "close", "cerrado", "cerrada", "cl", "tight", "chh" }))
            return make ({ piece::hihat }, 34, "nombre");
        return make ({ piece::hihat }, 26, "nombre");
    }

    if (hasAny (w, { "kick", "kik", "bd", "bassdrum", "kickdrum", "bombo", "bass" }))
        return make ({ piece::kick }, 32 - second, "nombre");

    if (hasAny (w, { "snare", "snr", "sn", "sd", "caja", "tarola", "redoblante" }))
        return make ({ piece::snare }, 32 - second, "nombre");

    if (hasAny (w, { "crash", "crsh", "choque" }))
    {
        if (second != 0)
            return make ({ piece::crash2, piece::crash1 }, 32, "nombre");
        return make ({ piece::crash1, piece::crash2 }, 32, "nombre");
    }

    if (hasAny (w, { "ride", "rd" }))
        return make ({ piece::ride }, 32 - second, "nombre");

    // Names that say what they are, but are none of our pieces.
    if (hasAny (w, { "splash", "china",     "clap",    "handclap", "palmas",    "tambourine", "pandereta",
                     "shaker", "maraca",    "maracas", "conga",    "bongo",     "clave",      "claves",
                     "guiro",  "cabasa",    "agogo",   "triangle", "triangulo", "whistle",    "vibraslap",
                     "block",  "woodblock", "fx",      "perc",     "snap",      "stack",      "efecto" }))
        return make ({}, 0, "nombre");

    return make ({}, 0, ""); // the name says nothing
}

SlotCandidates candidatesFromGmNote (int note)
{
    switch (note)
    {
    case 35:
        return make ({ piece::kick }, 12, "nota GM");
    case 36:
        return make ({ piece::kick }, 14, "nota GM");
    case 38:
        return make ({ piece::snare }, 14, "nota GM");
    case 40:
        return make ({ piece::snare }, 12, "nota GM");
    case 42:
        return make ({ piece::hihat }, 14, "nota GM");
    case 44:
        return make ({ piece::pedal }, 14, "nota GM");
    case 46:
        return make ({ slot::openHiHat }, 14, "nota GM");
    // Drum modules send their first rack tom on 48, the second on 45, the floor on 43.
    case 48:
        return make ({ piece::tom1, piece::tom2 }, 14, "nota GM");
    case 50:
        return make ({ piece::tom1, piece::tom2 }, 12, "nota GM");
    case 45:
        return make ({ piece::tom2, piece::tom3 }, 14, "nota GM");
    case 47:
        return make ({ piece::tom2, piece::tom1 }, 12, "nota GM");
    case 43:
        return make ({ piece::tom3, piece::tom2 }, 14, "nota GM");
    case 41:
        return make ({ piece::tom3, piece::tom2 }, 12, "nota GM");
    case 49:
        return make ({ piece::crash1, piece::crash2 }, 14, "nota GM");
    case 57:
        return make ({ piece::crash2, piece::crash1 }, 14, "nota GM");
    case 51:
        return make ({ piece::ride }, 14, "nota GM");
    case 59:
        return make ({ piece::ride }, 12, "nota GM");
    case 37: // side stick
        return make ({ slot::ofZone (piece::snare, zone::crossStick) }, 12, "nota GM");
    case 53: // ride bell
        return make ({ slot::ofZone (piece::ride, zone::bell) }, 12, "nota GM");
    default:
        return make ({}, 0, "");
    }
}

SlotCandidates candidatesFor (const SourceInstrument& instrument, SourceKit::Format format)
{
    const auto byName = candidatesFromName (instrument.name);
    if (format == SourceKit::Format::hydrogen)
    {
        // A Hydrogen kit's notes are often its own (36, 37, 38 ... in list order): the
        // name comes first, the note only when the name says nothing.
        if (byName.why.isNotEmpty())
            return byName;
        return candidatesFromGmNote (instrument.note);
    }

    // A half-open hi-hat, and a zone, only from an instrument that says so, whatever its key.
    if (! byName.slots.empty() && (byName.slots.front() == slot::halfOpenHiHat || byName.slots.front() >= slot::count))
        return byName;
    auto byKey = candidatesFromGmNote (instrument.note);
    if (byKey.why.isNotEmpty())
    {
        byKey.score += 30; // drum SFZ files are laid out on General MIDI notes
        byKey.why = "tecla";
        return byKey;
    }
    return byName;
}

int layerForVelocityRange (int loVel, int hiVel) noexcept
{
    const double centre = 0.5 * (juce::jlimit (1, 127, loVel) + juce::jlimit (1, 127, hiVel));
    if (centre < 1.0 + 126.0 / 3.0)
        return layer::soft;
    if (centre < 1.0 + 2.0 * 126.0 / 3.0)
        return layer::medium;
    return layer::hard;
}

KitMapping mapKit (const SourceKit& kit)
{
    KitMapping m;
    const int count = (int) kit.instruments.size();
    std::vector<SlotCandidates> cands ((size_t) count);

    struct Option
    {
        int instrument, choice, score, slot;
    };
    std::vector<Option> options;
    for (int i = 0; i < count; ++i)
    {
        cands[(size_t) i] = candidatesFor (kit.instruments[(size_t) i], kit.format);
        const auto& c = cands[(size_t) i];
        for (int k = 0; k < (int) c.slots.size(); ++k)
            options.push_back ({ i, k, c.score - 6 * k, c.slots[(size_t) k] });
    }
    // The better match takes its slot first; a tie goes to the instrument listed first.
    std::stable_sort (options.begin(), options.end(),
                      [] (const Option& a, const Option& b)
                      {
                          if (a.score != b.score)
                              return a.score > b.score;
                          if (a.instrument != b.instrument)
                              return a.instrument < b.instrument;
                          return a.choice < b.choice;
                      });

    std::vector<int> slotOf ((size_t) count, -1);
    for (auto& o : options)
    {
        if (slotOf[(size_t) o.instrument] >= 0 || m.instrumentForSlot[(size_t) o.slot] >= 0)
            continue;
        if (kit.instruments[(size_t) o.instrument].samples.empty())
            continue;
        slotOf[(size_t) o.instrument] = o.slot;
        m.instrumentForSlot[(size_t) o.slot] = o.instrument;
    }

    for (int s = 0; s < slot::withZones; ++s)
    {
        const int i = m.instrumentForSlot[(size_t) s];
        if (i < 0)
            continue;
        const auto& inst = kit.instruments[(size_t) i];
        std::array<int, 3> dropped {};
        for (auto& sample : inst.samples)
        {
            auto& list = m.layers[(size_t) s][(size_t) layerForVelocityRange (sample.loVel, sample.hiVel)];
            if ((int) list.size() < kits::maxSamplesPerLayer)
                list.push_back (sample);
            else
                ++dropped[(size_t) layerForVelocityRange (sample.loVel, sample.hiVel)];
        }
        // Every sample by its velocity range; samples of one range are its variations.
        auto& ranges = m.ranges[(size_t) s];
        for (auto& sample : inst.samples)
        {
            auto same = std::find_if (ranges.begin(), ranges.end(), [&sample] (const VelocityRange& r)
                                      { return r.loVel == sample.loVel && r.hiVel == sample.hiVel; });
            if (same == ranges.end())
                same = ranges.insert (ranges.end(), VelocityRange { sample.loVel, sample.hiVel, {} });
            same->variations.push_back (sample);
        }
        std::stable_sort (ranges.begin(), ranges.end(), [] (const VelocityRange& a, const VelocityRange& b)
                          { return a.loVel != b.loVel ? a.loVel < b.loVel : a.hiVel < b.hiVel; });
        m.variationMode[(size_t) s] = inst.variationMode;

        juce::String line;
        line << kits::soundFolderPath (s) << " <- " << quoted (inst.name) << " (" << cands[(size_t) i].why << "):";
        for (int l = 0; l < layer::count; ++l)
            line << " " << kits::layerFolderName (l) << " " << (int) m.layers[(size_t) s][(size_t) l].size();
        line << "; " << (int) ranges.size() << " capas de velocidad, " << (int) inst.samples.size() << " samples";
        m.lines.add (line);
        for (int l = 0; l < layer::count; ++l)
            if (dropped[(size_t) l] > 0)
                m.lines.add (juce::String::fromUTF8 ("Más de ") + juce::String (kits::maxSamplesPerLayer) +
                             " samples en " + kits::soundFolderPath (s) + "/" + kits::layerFolderName (l) + ": " +
                             juce::String (dropped[(size_t) l]) + " solo en " + kits::manifestFileName);
    }

    for (int i = 0; i < count; ++i)
    {
        if (slotOf[(size_t) i] >= 0)
            continue;
        const auto& inst = kit.instruments[(size_t) i];
        const auto& c = cands[(size_t) i];
        juce::String line = "Sin ranura: " + quoted (inst.name);
        if (inst.samples.empty())
            line << " (sin samples)";
        else if (c.notMainSound)
            line << " (no es el sonido principal de su pieza)";
        else if (! c.slots.empty())
        {
            const int taken = c.slots.front();
            line << " (" << kits::soundFolderPath (taken) << " es de "
                 << quoted (kit.instruments[(size_t) m.instrumentForSlot[(size_t) taken]].name) << ")";
        }
        m.lines.add (line);
    }
    return m;
}
} // namespace kitimport
