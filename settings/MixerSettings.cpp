#include "settings/MixerSettings.h"

#include "core/SettingsFile.h"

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
    mix.store (MixState {});
}

void MixerSettings::applyKitElement (const juce::XmlElement& kitElement, MixState& mix)
{
    for (auto* c : kitElement.getChildIterator())
    {
        if (c->isTextElement())
            continue;

        const auto id = c->getIntAttribute ("id", piece::none);

        if (! piece::isValid (id))
            continue;

        auto& values = mix.strips[(size_t) id];

        for (const auto& p : strip::parameters)
        {
            if (p.kind == strip::Kind::toggle)
                values[p.id] = c->getBoolAttribute (p.fileName, p.defaultValue != 0.0f) ? 1.0f : 0.0f;
            else if (p.nonFinite == strip::NonFinite::clampInfinite)
                values[p.id] = readClampedOnly (*c, p.fileName, p.defaultValue, p.minimum, p.maximum);
            else
                values[p.id] = readDecimal (*c, p.fileName, p.defaultValue, p.minimum, p.maximum);
        }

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

void MixerSettings::applyKitElement (const juce::XmlElement& kitElement, MixValues mix)
{
    auto state = mix.load();
    applyKitElement (kitElement, state);
    mix.store (state);
}

MixState MixerSettings::read (const juce::XmlElement* document, const juce::String& kitKey)
{
    MixState state;

    if (document != nullptr)
        applyDocument (*document, kitKey, state);

    return state;
}

void MixerSettings::load (const juce::File& file, const juce::String& kitKey, MixValues mix)
{
    const auto document = settings::readDataFileXml (file);
    mix.store (read (document.get(), kitKey));
}

void MixerSettings::applyDocument (const juce::XmlElement& document, const juce::String& kitKey, MixState& mix)
{
    // Neither the root's tag nor the entries' tags are checked: only the "kit" text counts.
    for (auto* entry : document.getChildIterator())
        if (belongsTo (*entry, kitKey))
            applyKitElement (*entry, mix);
}

void MixerSettings::applyDocument (const juce::XmlElement& document, const juce::String& kitKey, MixValues mix)
{
    auto state = mix.load();
    applyDocument (document, kitKey, state);
    mix.store (state);
}

std::unique_ptr<juce::XmlElement> MixerSettings::createKitElement (const juce::String& kitKey, const MixState& mix)
{
    auto kit = std::make_unique<juce::XmlElement> (kitTag);
    kit->setAttribute (kitAttribute, kitKey);

    for (int id = 0; id < piece::count; ++id)
    {
        const auto& values = mix.strips[(size_t) id];
        auto* c = kit->createNewChildElement (channelTag);
        c->setAttribute ("id", id);

        for (const auto& p : strip::parameters)
        {
            if (p.kind == strip::Kind::toggle)
                setSwitch (*c, p.fileName, values.isOn (p.id));
            else
                setDecimal (*c, p.fileName, values[p.id]);
        }

        setSwitch (*c, "limiter", mix.limiter);

        if (id < (int) mix.cymbals.size())
        {
            const auto& cy = mix.cymbals[(size_t) id];
            setDecimal (*c, "cyCurve", cy.cyCurve);
            setDecimal (*c, "cyAttack", cy.cyAttack);
            setDecimal (*c, "cySustain", cy.cySustain);
            c->setAttribute ("cyHard", cy.cyHard);
            setSwitch (*c, "cyNormalize", cy.cyNormalize);
            setSwitch (*c, "cyOverlap", cy.cyOverlap);
        }
    }

    return kit;
}

std::unique_ptr<juce::XmlElement> MixerSettings::createKitElement (const juce::String& kitKey, MixValues mix)
{
    return createKitElement (kitKey, mix.load());
}

std::unique_ptr<juce::XmlElement> MixerSettings::documentWithoutKit (const juce::File& file,
                                                                  const juce::Identifier& root,
                                                                  const juce::String& kitKey)
{
    auto document = settings::readDataFileXml (file);

    // Content that cannot be carried over is kept aside as ".bak" before it is replaced.
    if (document == nullptr || ! document->hasTagName (root))
        document = std::make_unique<juce::XmlElement> (root);

    removeKit (*document, kitKey);
    return document;
}

void MixerSettings::removeKit (juce::XmlElement& document, const juce::String& kitKey)
{
    for (int i = document.getNumChildElements(); --i >= 0;)
        if (belongsTo (*document.getChildElement (i), kitKey))
            document.removeChildElement (document.getChildElement (i), true);
}

bool MixerSettings::save (const juce::File& file, const juce::String& kitKey, MixValues mix)
{
    auto document = documentWithoutKit (file, rootTag, kitKey);
    document->addChildElement (createKitElement (kitKey, mix).release());

    return settings::writeXmlSettingsFile (file, *document);
}

std::unique_ptr<juce::XmlElement> MixerSettings::documentToKeep (std::unique_ptr<juce::XmlElement> read)
{
    // Content that cannot be carried over is kept aside as ".bak" when it is replaced.
    if (read == nullptr || ! read->hasTagName (rootTag))
        read = std::make_unique<juce::XmlElement> (rootTag);

    return read;
}

bool MixerSettings::save (const juce::File& file, juce::XmlElement& document, const juce::String& kitKey,
                          const MixState& mix)
{
    removeKit (document, kitKey);
    document.addChildElement (createKitElement (kitKey, mix).release());
    return settings::writeXmlSettingsFile (file, document);
}
