#include "midi/PadsFile.h"

#include "core/SettingsFile.h"

#include <cmath>

namespace padsfile
{
namespace
{
PieceId pieceNamed (const juce::String& name)
{
    for (PieceId id = 0; id < piece::count; ++id)
        if (name == pieceInternalName (id))
            return id;
    return piece::none;
}

juce::String articulationName (const KeyArticulation& a)
{
    return juce::String (zone::internalName (a.zone)) + (a.open ? "-open" : "");
}

std::optional<KeyArticulation> articulationNamed (juce::String name)
{
    KeyArticulation a;
    if (name.endsWith ("-open"))
    {
        a.open = true;
        name = name.dropLastCharacters (5);
    }
    a.zone = zone::zoneFromName (name.toRawUTF8());
    if (a.zone < 0)
        return std::nullopt;
    return a;
}

double number (const juce::var& v, double fallback)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return fallback;
    const double d = v;
    return std::isfinite (d) ? juce::jlimit (-1.0e9, 1.0e9, d) : fallback;
}

int whole (const juce::var& v, int fallback)
{
    return (int) std::lround (number (v, fallback));
}
} // namespace

juce::var toJson (const Contents& c)
{
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("module", c.module);

    auto zones = std::make_unique<juce::DynamicObject>();
    for (const auto& [key, a] : c.articulations)
        if (! a.isPlain())
            zones->setProperty ("n" + juce::String (key), articulationName (a));
    root->setProperty ("zones", juce::var (zones.release()));

    auto pads = std::make_unique<juce::DynamicObject>();
    for (PieceId id = 0; id < piece::count; ++id)
    {
        const auto& s = c.pads.pads[(size_t) id];
        if (s == PadSettings {})
            continue;
        auto pad = std::make_unique<juce::DynamicObject>();
        pad->setProperty ("curve", (double) s.curve);
        pad->setProperty ("low", s.low);
        pad->setProperty ("high", s.high);
        pad->setProperty ("min", s.minVelocity);
        pad->setProperty ("maskMs", (double) s.maskMs);
        pad->setProperty ("maskPercent", s.maskPercent);
        pad->setProperty ("crosstalkMs", (double) s.crosstalkMs);
        pad->setProperty ("crosstalkPercent", s.crosstalkPercent);
        juce::Array<juce::var> from;
        for (PieceId source = 0; source < piece::count; ++source)
            if ((s.crosstalkFrom & (1u << source)) != 0)
                from.add (juce::String (pieceInternalName (source)));
        pad->setProperty ("crosstalkFrom", from);
        pads->setProperty (pieceInternalName (id), juce::var (pad.release()));
    }
    root->setProperty ("pads", juce::var (pads.release()));
    root->setProperty ("hiHatGuardMs", (double) c.pads.hiHatGuardMs);

    juce::Array<juce::var> inputs;
    for (const auto& name : c.inputs)
        inputs.add (name);
    root->setProperty ("inputs", inputs);
    return juce::var (root.release());
}

std::optional<Contents> fromJson (const juce::var& json)
{
    auto* root = json.getDynamicObject();
    if (root == nullptr)
        return std::nullopt;

    Contents c;
    if (const auto& m = root->getProperty ("module"); m.isString())
        c.module = m.toString().substring (0, 64);

    if (auto* zones = root->getProperty ("zones").getDynamicObject())
        for (const auto& p : zones->getProperties())
        {
            const auto name = p.name.toString();
            const auto digits = name.substring (1);
            if (digits.isEmpty() || digits.length() > 4 || ! digits.containsOnly ("0123456789") || ! p.value.isString())
                continue;
            const int key = digits.getIntValue();
            if (key >= mapKeyCount)
                continue;
            if (const auto a = articulationNamed (p.value.toString()); a && ! a->isPlain())
                c.articulations[key] = *a;
        }

    if (auto* pads = root->getProperty ("pads").getDynamicObject())
        for (const auto& p : pads->getProperties())
        {
            const PieceId id = pieceNamed (p.name.toString());
            auto* pad = p.value.getDynamicObject();
            if (! piece::isValid (id) || pad == nullptr)
                continue;
            auto& s = c.pads.pads[(size_t) id];
            const PadSettings d;
            s.curve = (float) number (pad->getProperty ("curve"), d.curve);
            s.low = whole (pad->getProperty ("low"), d.low);
            s.high = whole (pad->getProperty ("high"), d.high);
            s.minVelocity = whole (pad->getProperty ("min"), d.minVelocity);
            s.maskMs = (float) number (pad->getProperty ("maskMs"), d.maskMs);
            s.maskPercent = whole (pad->getProperty ("maskPercent"), d.maskPercent);
            s.crosstalkMs = (float) number (pad->getProperty ("crosstalkMs"), d.crosstalkMs);
            s.crosstalkPercent = whole (pad->getProperty ("crosstalkPercent"), d.crosstalkPercent);
            if (auto* from = pad->getProperty ("crosstalkFrom").getArray())
                for (const auto& name : *from)
                    if (const PieceId source = pieceNamed (name.toString()); piece::isValid (source) && source != id)
                        s.crosstalkFrom |= 1u << source;
        }
    c.pads.hiHatGuardMs = (float) number (root->getProperty ("hiHatGuardMs"), 0.0);
    c.pads.clamp();

    if (auto* inputs = root->getProperty ("inputs").getArray())
        for (const auto& name : *inputs)
            if (name.isString() && name.toString().isNotEmpty() && c.inputs.size() < maxInputs)
                c.inputs.addIfNotAlreadyThere (name.toString().substring (0, 256));
    return c;
}

std::optional<Contents> readFile (const juce::File& file)
{
    if (const auto size = settings::savedSize (file); size < 0 || size > maxFileBytes)
        return std::nullopt;
    const auto json = settings::parseJson (settings::loadText (file), maxJsonDepth);
    if (! json)
        return std::nullopt;
    return fromJson (*json);
}

bool writeFile (const Contents& c, const juce::File& file)
{
    return settings::replaceFileAtomically (file, juce::JSON::toString (toJson (c)));
}
} // namespace padsfile
