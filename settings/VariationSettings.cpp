#include "settings/VariationSettings.h"

#include "core/SettingsFile.h"
#include "core/Variations.h"
#include "settings/MixerSettings.h"

namespace
{
const juce::Identifier rootTag ("Variations");
const juce::Identifier kitTag ("Kit");
const juce::Identifier pieceTag ("Piece");
const juce::Identifier kitAttribute ("kit");
const juce::Identifier modeAttribute ("variations");

int readMode (const juce::XmlElement& e)
{
    return variation::modeFromName (e.getStringAttribute (modeAttribute).toStdString());
}

bool belongsTo (const juce::XmlElement& entry, const juce::String& kitKey)
{
    return ! entry.isTextElement() && entry.getStringAttribute (kitAttribute) == kitKey;
}
} // namespace

int KitVariations::forPiece (int pieceId) const noexcept
{
    if (pieceId < 0 || pieceId >= piece::count)
        return -1;
    const int own = variation::checkedMode (pieces[(size_t) pieceId]);
    return own >= 0 ? own : variation::checkedMode (kit);
}

namespace variationsettings
{
KitVariations load (const juce::File& file, const juce::String& kitKey)
{
    KitVariations values;
    const auto document = settings::parseXmlFile (file);
    if (document == nullptr)
        return values;

    for (auto* entry : document->getChildIterator())
    {
        if (! belongsTo (*entry, kitKey))
            continue;
        values = {};
        values.kit = readMode (*entry);
        for (auto* p : entry->getChildWithTagNameIterator (pieceTag))
        {
            const int id = p->getIntAttribute ("id", -1);
            if (id >= 0 && id < piece::count)
                values.pieces[(size_t) id] = readMode (*p);
        }
    }
    return values;
}

bool save (const juce::File& file, const juce::String& kitKey, const KitVariations& values)
{
    auto document = MixerSettings::documentWithoutKit (file, rootTag, kitKey);
    if (! (values == KitVariations {}))
    {
        auto* kit = document->createNewChildElement (kitTag);
        kit->setAttribute (kitAttribute, kitKey);
        if (variation::checkedMode (values.kit) >= 0)
            kit->setAttribute (modeAttribute, variation::modeName ((variation::Mode) values.kit));
        for (int id = 0; id < piece::count; ++id)
            if (const int m = variation::checkedMode (values.pieces[(size_t) id]); m >= 0)
            {
                auto* p = kit->createNewChildElement (pieceTag);
                p->setAttribute ("id", id);
                p->setAttribute (modeAttribute, variation::modeName ((variation::Mode) m));
            }
    }
    return settings::writeXmlSettingsFile (file, *document);
}
} // namespace variationsettings
