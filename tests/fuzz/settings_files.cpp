// Fuzz target: arbitrary bytes read as a mixer file and as a preset file. Whatever the
// input, nothing crashes and every value that reaches the mix lies in its range. What the
// XML shape check accepts within a small depth limit, the framework's parser reads no
// deeper than that limit.

#include "core/SettingsFile.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"

#include <cmath>
#include <cstdlib>

namespace
{
struct Mix
{
    std::array<ChannelParams, piece::count> channels;
    std::array<CymbalResponse, 2> cymbals;
    std::atomic<bool> limiter { true };
};

void check (bool ok)
{
    if (! ok)
        std::abort();
}

bool inRange (float v, float lo, float hi)
{
    return std::isfinite (v) && v >= lo && v <= hi;
}

void checkRanges (Mix& m)
{
    for (auto& c : m.channels)
        for (const auto& p : strip::parameters)
            check (inRange (c.load (p.id), p.minimum, p.maximum));

    for (auto& c : m.cymbals)
    {
        check (inRange (c.cyCurve, 0.35f, 1.6f) && inRange (c.cyAttack, 0.5f, 1.5f) &&
               inRange (c.cySustain, 0.3f, 1.2f));
        check (c.cyHard >= 44 && c.cyHard <= 127);
    }
}
int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));
    return 1 + deepest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As the readers get a file's text: UTF-8 checked, otherwise read as Windows-1252.
    const auto text = juce::String::createStringFromData (data, (int) size);

    {
        const settings::XmlLimits small { 6, 5000 };
        if (settings::hasSafeXmlShape (text, small))
            if (const auto doc = juce::parseXML (text + "\n"))
                check (depthOf (*doc) <= small.maxDepth);
    }

    {
        Mix m;
        auto mix = MixValues::of (m);

        if (auto doc = settings::parseXmlText (text))
        {
            MixerSettings::applyDocument (*doc, {}, mix);
            checkRanges (m);

            // What was read is written back and read again unchanged.
            const auto before = presets::captureMix (mix);
            Mix again;
            MixerSettings::applyKitElement (*MixerSettings::createKitElement ({}, mix), MixValues::of (again));
            check (presets::captureMix (MixValues::of (again)) == before);
        }
    }

    {
        Mix m;
        auto mix = MixValues::of (m);
        // As the preset reader parses: nesting and long integers guarded.
        const auto parsed = settings::parseJson (text, presets::maxJsonDepth);

        if (parsed && presets::applyPresetValue (*parsed, mix))
        {
            checkRanges (m);
            const auto reparsed = juce::JSON::parse (presets::presetText (presets::writePreset (mix)));
            const auto back = presets::validatePreset (reparsed);
            check (back.has_value() && *back == presets::captureMix (mix));
        }
    }

    return 0;
}
