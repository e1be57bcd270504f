#include "settings/Presets.h"

#include "core/AppDataFolder.h"
#include "core/JsonText.h"
#include "core/SettingsFile.h"

#include <cmath>

namespace presets
{
namespace
{
bool isCymbalGroup (PieceId id) noexcept
{
    return id == piece::crash1 || id == piece::crash2 || id == piece::hihat || id == piece::ride || id == piece::pedal;
}

struct GroupValues
{
    float gain, mid, high;
};

struct BuiltIn
{
    const char* name;
    bool flat;
    GroupValues cymbals, drums;
    bool drumCompressor;
    float kickLow, kickMid, kickHigh;
};

// Indexed by menu id - 1.
const BuiltIn builtIns[] = {
    { "Modern Metal", false, { 0.6f, -2.0f, -2.0f }, { 0.9f, 0.0f, 1.0f }, false, 2.0f, -2.0f, 2.0f },
    { "Alternative Rock", false, { 0.6f, -2.0f, -2.0f }, { 0.9f, 0.0f, 1.0f }, false, 2.0f, -2.0f, 2.0f },
    { "Heavy Metal", false, { 0.6f, -2.0f, -2.0f }, { 0.9f, 0.0f, 1.0f }, true, 4.0f, -2.0f, 2.0f },
    { "Warm Cymbals", false, { 0.45f, -2.0f, -5.0f }, { 0.9f, 0.0f, 1.0f }, false, 2.0f, -2.0f, 2.0f },
    { "Natural Acoustic", true, {}, {}, false, 0.0f, 0.0f, 0.0f },
    { "Practice / Play Along", false, { 0.45f, -2.0f, -2.0f }, { 0.7f, 0.0f, 1.0f }, false, 2.0f, -2.0f, 2.0f },
};

bool isNumber (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

/** "version" as the framework converts it to an integer; a double is truncated, and one
    beyond the integer range (which may not be converted at all) is no version. */
bool isVersionOne (const juce::var& v) noexcept
{
    if (v.isDouble())
    {
        const auto d = (double) v;
        return d >= 1.0 && d < 2.0;
    }

    return (int) v == 1;
}
} // namespace

juce::String builtInPresetName (int menuId)
{
    if (menuId < modernMetal || menuId > practicePlayAlong)
        return {};
    return builtIns[menuId - 1].name;
}

std::optional<PresetMix> builtInPreset (int menuId)
{
    if (menuId < modernMetal || menuId > practicePlayAlong)
        return std::nullopt;

    const auto& b = builtIns[menuId - 1];
    PresetMix mix; // flat, limiter on

    if (b.flat)
        return mix;

    for (int id = 0; id < piece::count; ++id)
    {
        auto& ch = mix.channels[(size_t) id];
        const auto& group = isCymbalGroup (id) ? b.cymbals : b.drums;
        ch[strip::gain] = group.gain;
        ch[strip::mid] = group.mid;
        ch[strip::high] = group.high;

        if (! isCymbalGroup (id) && b.drumCompressor)
        {
            ch[strip::compress] = 1.0f;
            ch[strip::ratio] = 4.0f;
        }

        if (id == piece::kick)
        {
            ch[strip::low] = b.kickLow;
            ch[strip::mid] = b.kickMid;
            ch[strip::high] = b.kickHigh;
        }
    }

    return mix;
}

PresetMix captureMix (const MixState& mix)
{
    PresetMix p;
    p.limiter = mix.limiter;
    p.channels = mix.strips;
    return p;
}

PresetMix captureMix (MixValues mix)
{
    PresetMix p;
    p.limiter = mix.limiter;

    for (size_t i = 0; i < p.channels.size(); ++i)
        p.channels[i] = mix.channels[i].load();

    return p;
}

void applyMix (const PresetMix& preset, MixState& mix) noexcept
{
    mix.strips = preset.channels;
    mix.limiter = preset.limiter;
}

void applyMix (const PresetMix& preset, MixValues mix) noexcept
{
    for (size_t i = 0; i < preset.channels.size(); ++i)
        mix.channels[i].store (preset.channels[i]);

    mix.limiter = preset.limiter;
}

bool applyBuiltInPreset (int menuId, MixValues mix)
{
    const auto preset = builtInPreset (menuId);

    if (! preset)
        return false;

    applyMix (*preset, mix);
    return true;
}

juce::var writePreset (const PresetMix& preset)
{
    juce::Array<juce::var> channels;

    for (const auto& ch : preset.channels)
    {
        juce::Array<juce::var> values;

        for (const auto id : strip::presetOrder)
        {
            if (strip::parameter (id).kind == strip::Kind::toggle)
                values.add (ch.isOn (id));
            else
                values.add ((double) ch[id]);
        }

        channels.add (values);
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("limiter", preset.limiter);
    root->setProperty ("channels", channels);
    return juce::var (root);
}

juce::var writePreset (MixValues mix)
{
    return writePreset (captureMix (mix));
}

std::optional<PresetMix> validatePreset (const juce::var& value)
{
    if (value.getDynamicObject() == nullptr)
        return std::nullopt;

    if (! isVersionOne (value["version"]) || ! value["limiter"].isBool())
        return std::nullopt;

    const auto* channels = value["channels"].getArray();

    if (channels == nullptr || channels->size() != piece::count)
        return std::nullopt;

    PresetMix preset;
    preset.limiter = (bool) value["limiter"];

    for (int i = 0; i < piece::count; ++i)
    {
        const auto* values = channels->getReference (i).getArray();

        if (values == nullptr || values->size() != strip::presetValueCount)
            return std::nullopt;

        auto& ch = preset.channels[(size_t) i];
        int index = 0;

        for (const auto id : strip::presetOrder)
        {
            const auto& f = strip::parameter (id);
            const auto& v = values->getReference (index++);

            if (f.kind == strip::Kind::toggle)
            {
                if (! v.isBool())
                    return std::nullopt;

                ch[id] = (bool) v ? 1.0f : 0.0f;
                continue;
            }

            if (! isNumber (v))
                return std::nullopt;

            const auto d = (double) v;

            if (! std::isfinite (d) || d < (double) f.minimum || d > (double) f.maximum)
                return std::nullopt;

            ch[id] = (float) d;
        }
    }

    return preset;
}

bool applyPresetValue (const juce::var& value, MixValues mix)
{
    const auto preset = validatePreset (value);

    if (! preset)
        return false;

    applyMix (*preset, mix);
    return true;
}

juce::File presetFileFor (const juce::File& chosen)
{
    return chosen.withFileExtension (".json");
}

juce::String presetText (const juce::var& preset)
{
    return settings::toJsonText (preset, 15);
}

bool savePresetFile (const juce::File& chosen, const PresetMix& preset)
{
    if (chosen == juce::File())
        return false;

    return settings::replaceFileAtomically (presetFileFor (chosen), presetText (writePreset (preset)));
}

bool savePresetFile (const juce::File& chosen, MixValues mix)
{
    return savePresetFile (chosen, captureMix (mix));
}

std::optional<PresetMix> readPresetFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return std::nullopt;

    const auto parsed = settings::parseJson (settings::loadText (file, maxFileBytes), maxJsonDepth);
    if (! parsed)
        return std::nullopt;

    return validatePreset (*parsed);
}

juce::File presetsFolder()
{
    auto folder = appdata::appDataFile (appdata::presetsFolder);
    folder.createDirectory();
    return folder;
}
} // namespace presets
