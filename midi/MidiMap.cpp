#include "midi/MidiMap.h"

#include "core/SettingsFile.h"

#include <cmath>
#include <limits>

namespace midimap
{
namespace
{
// Like String::getIntValue (leading spaces, a sign, then digits), but
// saturating, so that a hostile file cannot overflow into a valid key.
long long parseInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    constexpr long long limit = std::numeric_limits<int>::max();
    long long value = 0;
    while (*p >= '0' && *p <= '9') // ASCII digits only
    {
        value = std::min (limit + 1, value * 10 + (long long) (*p - '0'));
        ++p;
    }
    return negative ? -value : value;
}

long long toInteger (const juce::var& v) noexcept
{
    if (v.isDouble())
    {
        const double d = v;
        if (! std::isfinite (d))
            return -1;
        return (long long) std::trunc (juce::jlimit (-1.0e12, 1.0e12, d));
    }
    if (v.isString())
        return parseInteger (v.toString());
    if (v.isInt() || v.isInt64() || v.isBool())
        return (long long) (juce::int64) v;
    return (int) v;
}
} // namespace

void publishMidiMap (const MidiMap& map, NoteTable& noteMap) noexcept
{
    publishMidiMap (map, {}, noteMap);
}

void publishMidiMap (const MidiMap& map, const KeyArticulations& articulations, NoteTable& noteMap) noexcept
{
    for (auto& entry : noteMap)
        entry.store (piece::none);

    for (const auto& [key, id] : map)
    {
        if (key < 0 || key >= mapKeyCount)
            continue;
        KeyArticulation a;
        if (const auto found = articulations.find (key); found != articulations.end())
            a = found->second;
        if (! zone::pieceHas (id, a.zone))
            a.zone = zone::main;
        a.open = a.open && id == piece::hihat;
        noteMap[(size_t) key].store (noteentry::pack (id, a));
    }
}

juce::var toJson (const MidiMap& map)
{
    auto object = std::make_unique<juce::DynamicObject>();
    for (const auto& [key, id] : map)
        object->setProperty ("n" + juce::String (key), id);
    return juce::var (object.release());
}

juce::String toFileText (const MidiMap& map)
{
    return juce::JSON::toString (toJson (map));
}

std::optional<MidiMap> fromJson (const juce::var& json)
{
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

    MidiMap map;
    for (const auto& property : object->getProperties())
    {
        const auto key = parseInteger (property.name.toString().substring (1));
        const auto id = toInteger (property.value);
        if (key >= 0 && key < mapKeyCount && id >= 0 && id < piece::count)
            map[(int) key] = (PieceId) id;
    }
    return map;
}

std::optional<MidiMap> readFile (const juce::File& file)
{
    if (const auto size = settings::savedSize (file); size < 0 || size > maxFileBytes)
        return std::nullopt;

    const auto json = settings::parseJson (settings::loadText (file, maxFileBytes), maxJsonDepth);
    if (! json)
        return std::nullopt;

    return fromJson (*json);
}

bool writeFile (const MidiMap& map, const juce::File& file)
{
    // Replaced whole, like every settings file (the framework's writer truncates in place).
    return settings::replaceFileAtomically (file, toFileText (map)); // the JSON text has CRLF line ends
}
} // namespace midimap
