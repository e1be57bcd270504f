#include "settings/MixerSettings.h"

#include "settings/SettingsFile.h"

#include <cmath>

namespace
{
const juce::Identifier rootTag ("Mixer");
const juce::Identifier kitTag ("Kit");
const juce::Identifier channelTag ("Channel");
const juce::Identifier kitAttribute ("kit");

/** A decimal attribute: its default when absent, the default when not finite, else clamped. */
float readDecimal (const juce::XmlElement& e, const char* name, float defaultValue, float lo, float hi)
{
    if (! e.hasAttribute (name))
        return defaultValue;

    const auto v = e.getDoubleAttribute (name);

    if (! std::isfinite (v))
        return defaultValue;

    return (float) juce::jlimit ((double) lo, (double) hi, v);
}

/** gain and pan: an infinite value takes the nearer bound; not-a-number keeps the default,
    since there is no nearer bound to take. */
float readClampedOnly (const juce::XmlElement& e, const char* name, float defaultValue, float lo, float hi)
{
    if (! e.hasAttribute (name))
        return defaultValue;

    const auto v = e.getDoubleAttribute (name);

    if (std::isnan (v))
        return defaultValue;

    return (float) juce::jlimit ((double) lo, (double) hi, v);
}

void setDecimal (juce::XmlElement& e, const char* name, float value)
{
    e.setAttribute (name, (double) value);
}

void setSwitch (juce::XmlElement& e, const char* name, bool value)
{
    e.setAttribute (name, value ? 1 : 0);
}

bool belongsTo (const juce::XmlElement& entry, const juce::String& kitKey)
{
    return ! entry.isTextElement() && entry.getStringAttribute (kitAttribute) == kitKey;
}
} // namespace

void MixerSettings::resetToDefaults (MixValues mix) noexcept
{
    for (auto& ch : mix.channels)
        ch.resetToDefaults();

    for (auto& cy : mix.cymbals)
        cy.resetToDefaults();

    mix.limiter = true;
}

void MixerSettings::applyKitElement (const juce::XmlElement& kitElement, MixValues mix)
{
    for (auto* c : kitElement.getChildIterator())
    {
        if (c->isTextElement())
            continue;

        const auto id = c->getIntAttribute ("id", piece::none);

        if (! piece::isValid (id))
            continue;

        auto& ch = mix.channels[(size_t) id];
        ch.gain = readClampedOnly (*c, "gain", 1.0f, 0.0f, 1.5f);
        ch.pan = readClampedOnly (*c, "pan", 0.0f, -1.0f, 1.0f);
        ch.mute = c->getBoolAttribute ("mute", false);
        ch.solo = c->getBoolAttribute ("solo", false);
        ch.low = readDecimal (*c, "low", 0.0f, -12.0f, 12.0f);
        ch.mid = readDecimal (*c, "mid", 0.0f, -12.0f, 12.0f);
        ch.high = readDecimal (*c, "high", 0.0f, -12.0f, 12.0f);
        ch.lowHz = readDecimal (*c, "lowHz", 100.0f, 40.0f, 500.0f);
        ch.midHz = readDecimal (*c, "midHz", 2000.0f, 200.0f, 6000.0f);
        ch.highHz = readDecimal (*c, "highHz", 8000.0f, 2000.0f, 16000.0f);
        ch.pitch = readDecimal (*c, "pitch", 0.0f, -12.0f, 12.0f);
        ch.threshold = readDecimal (*c, "threshold", -18.0f, -40.0f, 0.0f);
        ch.ratio = readDecimal (*c, "ratio", 3.0f, 1.0f, 10.0f);
        ch.reverb = readDecimal (*c, "reverb", 0.0f, 0.0f, 1.0f);
        ch.bypass = c->getBoolAttribute ("bypass", false);
        ch.compress = c->getBoolAttribute ("compress", false);

        // One global switch, repeated on every channel: the last channel read decides.
        mix.limiter = c->getBoolAttribute ("limiter", true);

        if (id < (int) mix.cymbals.size())
        {
            auto& cy = mix.cymbals[(size_t) id];
            cy.cyCurve = readDecimal (*c, "cyCurve", CymbalResponse::defaultCurve, 0.35f, 1.6f);
            cy.cyAttack = readDecimal (*c, "cyAttack", CymbalResponse::defaultAttack, 0.5f, 1.5f);
            cy.cySustain = readDecimal (*c, "cySustain", CymbalResponse::defaultSustain, 0.3f, 1.2f);
            cy.cyHard = juce::jlimit (44, 127, c->getIntAttribute ("cyHard", CymbalResponse::defaultHard));
            cy.cyNormalize = c->getBoolAttribute ("cyNormalize", true);
            cy.cyOverlap = c->getBoolAttribute ("cyOverlap", true);
        }
    }
}

void MixerSettings::load (const juce::File& file, const juce::String& kitKey, MixValues mix)
{
    resetToDefaults (mix);

    const auto document = settings::readDataFileXml (file);

    if (document != nullptr)
        applyDocument (*document, kitKey, mix);
}

void MixerSettings::applyDocument (const juce::XmlElement& document, const juce::String& kitKey, MixValues mix)
{
    // Neither the root's tag nor the entries' tags are checked: only the "kit" text counts.
    for (auto* entry : document.getChildIterator())
        if (belongsTo (*entry, kitKey))
            applyKitElement (*entry, mix);
}

std::unique_ptr<juce::XmlElement> MixerSettings::createKitElement (const juce::String& kitKey, MixValues mix)
{
    auto kit = std::make_unique<juce::XmlElement> (kitTag);
    kit->setAttribute (kitAttribute, kitKey);
    const bool limiterOn = mix.limiter.load();

    for (int id = 0; id < piece::count; ++id)
    {
        const auto& ch = mix.channels[(size_t) id];
        auto* c = kit->createNewChildElement (channelTag);
        c->setAttribute ("id", id);
        setDecimal (*c, "gain", ch.gain);
        setDecimal (*c, "pan", ch.pan);
        setSwitch (*c, "mute", ch.mute);
        setSwitch (*c, "solo", ch.solo);
        setDecimal (*c, "low", ch.low);
        setDecimal (*c, "mid", ch.mid);
        setDecimal (*c, "high", ch.high);
        setDecimal (*c, "lowHz", ch.lowHz);
        setDecimal (*c, "midHz", ch.midHz);
        setDecimal (*c, "highHz", ch.highHz);
        setDecimal (*c, "pitch", ch.pitch);
        setDecimal (*c, "threshold", ch.threshold);
        setDecimal (*c, "ratio", ch.ratio);
        setDecimal (*c, "reverb", ch.reverb);
        setSwitch (*c, "bypass", ch.bypass);
        setSwitch (*c, "compress", ch.compress);
        setSwitch (*c, "limiter", limiterOn);

        if (id < (int) mix.cymbals.size())
        {
            const auto& cy = mix.cymbals[(size_t) id];
            setDecimal (*c, "cyCurve", cy.cyCurve);
            setDecimal (*c, "cyAttack", cy.cyAttack);
            setDecimal (*c, "cySustain", cy.cySustain);
            c->setAttribute ("cyHard", cy.cyHard.load());
            setSwitch (*c, "cyNormalize", cy.cyNormalize);
            setSwitch (*c, "cyOverlap", cy.cyOverlap);
        }
    }

    return kit;
}

std::unique_ptr<juce::XmlElement> MixerSettings::documentWithoutKit (const juce::File& file,
                                                                  const juce::Identifier& root,
                                                                  const juce::String& kitKey)
{
    auto document = settings::readDataFileXml (file);

    // Content that cannot be carried over is kept aside as ".bak" before it is replaced.
    if (document == nullptr || ! document->hasTagName (root))
        document = std::make_unique<juce::XmlElement> (root);

    for (int i = document->getNumChildElements(); --i >= 0;)
        if (belongsTo (*document->getChildElement (i), kitKey))
            document->removeChildElement (document->getChildElement (i), true);
    return document;
}

bool MixerSettings::save (const juce::File& file, const juce::String& kitKey, MixValues mix)
{
    auto document = documentWithoutKit (file, rootTag, kitKey);
    document->addChildElement (createKitElement (kitKey, mix).release());

    return settings::writeXmlSettingsFile (file, *document);
}
