#include "settings/Presets.h"

#include "app/AppDataFolder.h"
#include "settings/JsonText.h"
#include "settings/SettingsFile.h"

#include <cmath>

bool PresetChannel::operator== (const PresetChannel& o) const noexcept
{
    return gain == o.gain && pan == o.pan && low == o.low && lowHz == o.lowHz && mid == o.mid && midHz == o.midHz &&
           high == o.high && highHz == o.highHz && pitch == o.pitch && threshold == o.threshold && ratio == o.ratio &&
           reverb == o.reverb && mute == o.mute && solo == o.solo && bypass == o.bypass && compress == o.compress;
}

namespace presets
{
namespace
{
/** The sixteen values of a preset channel in file order, with their inclusive ranges. */
struct NumberField
{
    float PresetChannel::*member;
    double lo, hi;
};

constexpr NumberField numberFields[] = {
    { &PresetChannel::gain, 0.0, 1.5 },     { &PresetChannel::pan, -1.0, 1.0 },
    { &PresetChannel::low, -12.0, 12.0 },   { &PresetChannel::lowHz, 40.0, 500.0 },
    { &PresetChannel::mid, -12.0, 12.0 },   { &PresetChannel::midHz, 200.0, 6000.0 },
    { &PresetChannel::high, -12.0, 12.0 },  { &PresetChannel::highHz, 2000.0, 16000.0 },
    { &PresetChannel::pitch, -12.0, 12.0 }, { &PresetChannel::threshold, -40.0, 0.0 },
    { &PresetChannel::ratio, 1.0, 10.0 },   { &PresetChannel::reverb, 0.0, 1.0 },
};

constexpr bool PresetChannel::*switchFields[] = { &PresetChannel::mute, &PresetChannel::solo, &PresetChannel::bypass,
                                                  &PresetChannel::compress };

constexpr int valuesPerChannel = 16;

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
        ch.gain = group.gain;
        ch.mid = group.mid;
        ch.high = group.high;

        if (! isCymbalGroup (id) && b.drumCompressor)
        {
            ch.compress = true;
            ch.ratio = 4.0f;
        }

        if (id == piece::kick)
        {
            ch.low = b.kickLow;
            ch.mid = b.kickMid;
            ch.high = b.kickHigh;
        }
    }

    return mix;
}

PresetMix captureMix (MixValues mix)
{
    PresetMix p;
    p.limiter = mix.limiter;

    for (size_t i = 0; i < p.channels.size(); ++i)
    {
        const auto& src = mix.channels[i];
        auto& ch = p.channels[i];
        ch.gain = src.gain;
        ch.pan = src.pan;
        ch.low = src.low;
        ch.lowHz = src.lowHz;
        ch.mid = src.mid;
        ch.midHz = src.midHz;
        ch.high = src.high;
        ch.highHz = src.highHz;
        ch.pitch = src.pitch;
        ch.threshold = src.threshold;
        ch.ratio = src.ratio;
        ch.reverb = src.reverb;
        ch.mute = src.mute;
        ch.solo = src.solo;
        ch.bypass = src.bypass;
        ch.compress = src.compress;
    }

    return p;
}

void applyMix (const PresetMix& preset, MixValues mix) noexcept
{
    for (size_t i = 0; i < preset.channels.size(); ++i)
    {
        const auto& ch = preset.channels[i];
        auto& dst = mix.channels[i];
        dst.gain = ch.gain;
        dst.pan = ch.pan;
        dst.low = ch.low;
        dst.lowHz = ch.lowHz;
        dst.mid = ch.mid;
        dst.midHz = ch.midHz;
        dst.high = ch.high;
        dst.highHz = ch.highHz;
        dst.pitch = ch.pitch;
        dst.threshold = ch.threshold;
        dst.ratio = ch.ratio;
        dst.reverb = ch.reverb;
        dst.mute = ch.mute;
        dst.solo = ch.solo;
        dst.bypass = ch.bypass;
        dst.compress = ch.compress;
    }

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

juce::var writePreset (MixValues mix)
{
    const auto current = captureMix (mix);
    juce::Array<juce::var> channels;

    for (const auto& ch : current.channels)
    {
        juce::Array<juce::var> values;

        for (const auto& f : numberFields)
            values.add ((double) (ch.*(f.member)));

        for (auto s : switchFields)
            values.add (ch.*s);

        channels.add (values);
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("limiter", current.limiter);
    root->setProperty ("channels", channels);
    return juce::var (root);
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

        if (values == nullptr || values->size() != valuesPerChannel)
            return std::nullopt;

        auto& ch = preset.channels[(size_t) i];
        int index = 0;

        for (const auto& f : numberFields)
        {
            const auto& v = values->getReference (index++);

            if (! isNumber (v))
                return std::nullopt;

            const auto d = (double) v;

            if (! std::isfinite (d) || d < f.lo || d > f.hi)
                return std::nullopt;

            ch.*(f.member) = (float) d;
        }

        for (auto s : switchFields)
        {
            const auto& v = values->getReference (index++);

            if (! v.isBool())
                return std::nullopt;

            ch.*s = (bool) v;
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

bool savePresetFile (const juce::File& chosen, MixValues mix)
{
    if (chosen == juce::File())
        return false;

    return settings::replaceFileAtomically (presetFileFor (chosen), presetText (writePreset (mix)));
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
