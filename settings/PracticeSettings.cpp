#include "settings/PracticeSettings.h"

#include "core/SettingsFile.h"

#include <cmath>

namespace
{
/** A slider clamps any number into its range, but not-a-number has no place in it:
    that keeps the default. */
double readDecimal (const juce::XmlElement& e, const char* name, double defaultValue)
{
    const auto v = e.getDoubleAttribute (name, defaultValue);
    return std::isnan (v) ? defaultValue : v;
}
} // namespace

std::optional<PracticeSettings> PracticeSettings::read (const juce::File& file)
{
    const auto e = settings::readDataFileXml (file);

    if (e == nullptr)
        return std::nullopt;

    const PracticeSettings defaults;
    PracticeSettings p;
    p.speed = readDecimal (*e, "speed", defaults.speed);
    p.bpm = readDecimal (*e, "bpm", defaults.bpm);
    p.volume = readDecimal (*e, "volume", defaults.volume);
    p.count = e->getIntAttribute ("count", defaults.count);
    p.signature = e->getIntAttribute ("signature", defaults.signature);
    p.metroFollow = e->getBoolAttribute ("metroFollow", defaults.metroFollow);
    p.accent = e->getBoolAttribute ("accent", defaults.accent);
    p.keepPitch = e->getBoolAttribute ("keepPitch", defaults.keepPitch);
    p.drumStemsMuted = e->getBoolAttribute ("drumStemsMuted", defaults.drumStemsMuted);
    return p;
}

bool PracticeSettings::save (const juce::File& file) const
{
    juce::XmlElement e ("practice");
    e.setAttribute ("speed", speed);
    e.setAttribute ("bpm", bpm);
    e.setAttribute ("volume", volume);
    e.setAttribute ("count", count);
    e.setAttribute ("signature", signature);
    e.setAttribute ("metroFollow", metroFollow ? 1 : 0);
    e.setAttribute ("accent", accent ? 1 : 0);
    e.setAttribute ("keepPitch", keepPitch ? 1 : 0);
    e.setAttribute ("drumStemsMuted", drumStemsMuted ? 1 : 0);
    return settings::writeXmlSettingsFile (file, e);
}

bool PracticeSettings::operator== (const PracticeSettings& o) const noexcept
{
    return speed == o.speed && bpm == o.bpm && volume == o.volume && count == o.count && signature == o.signature &&
           metroFollow == o.metroFollow && accent == o.accent && keepPitch == o.keepPitch
           && drumStemsMuted == o.drumStemsMuted;
}
