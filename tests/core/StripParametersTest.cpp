#include "core/SettingsFile.h"
#include "core/StripParameters.h"
#include "settings/MixerSettings.h"
#include "settings/Presets.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
/** For every row and piece a value of its own, inside the range and off the default (a
    toggle: the opposite of its default on every other piece). */
float offDefault (const strip::Parameter& p, int piece)
{
    if (p.kind == strip::Kind::toggle)
        return (piece % 2 == 0) ? 1.0f - p.defaultValue : p.defaultValue;

    const float t = 0.1f + 0.07f * (float) piece; // 0.1 .. 0.73 of the way
    const float v = p.minimum + (p.maximum - p.minimum) * t;
    return v == p.defaultValue ? p.minimum : v;
}

MixState distinctMix()
{
    MixState mix;
    for (int i = 0; i < piece::count; ++i)
        for (const auto& p : strip::parameters)
            mix.strips[(size_t) i][p.id] = offDefault (p, i);
    mix.limiter = false;
    return mix;
}
} // namespace

TEST (StripParameters, EveryRowIsCoherent)
{
    std::set<std::string> fileNames, labels;
    for (const auto& p : strip::parameters)
    {
        SCOPED_TRACE (p.fileName);
        EXPECT_TRUE (fileNames.insert (p.fileName).second);
        EXPECT_TRUE (labels.insert (p.label).second);
        EXPECT_LE (p.minimum, p.defaultValue);
        EXPECT_LE (p.defaultValue, p.maximum);
        EXPECT_GT (p.step, 0.0);
        if (p.kind == strip::Kind::toggle)
        {
            EXPECT_EQ (p.minimum, 0.0f);
            EXPECT_EQ (p.maximum, 1.0f);
            EXPECT_LT (p.effectsRow, 0); // switches are buttons, not slider rows
        }
        EXPECT_EQ (strip::limit (p.id, p.maximum + 1.0f), p.maximum);
        EXPECT_EQ (strip::limit (p.id, p.minimum - 1.0f), p.kind == strip::Kind::toggle ? 1.0f : p.minimum);
    }
}

// What files and presets hold today: the mixer file's attribute names in order, and the
// preset order (twelve numbers, then the four switches). Rows added later come after these.
TEST (StripParameters, StoredNamesAndOrderAreTodays)
{
    const char* const fileOrder[] = {
        "gain",  "pan",    "mute",  "solo",      "low",   "mid",    "high",   "lowHz",
        "midHz", "highHz", "pitch", "threshold", "ratio", "reverb", "bypass", "compress"
    };
    const strip::Id presetFileOrder[] = { strip::gain,  strip::pan,       strip::low,    strip::lowHz,
                                          strip::mid,   strip::midHz,     strip::high,   strip::highHz,
                                          strip::pitch, strip::threshold, strip::ratio,  strip::reverb,
                                          strip::mute,  strip::solo,      strip::bypass, strip::compress };
    ASSERT_GE (strip::parameters.size(), std::size (fileOrder));
    for (size_t i = 0; i < std::size (fileOrder); ++i)
        EXPECT_STREQ (strip::parameters[i].fileName, fileOrder[i]);
    ASSERT_GE (strip::presetOrder.size(), std::size (presetFileOrder));
    for (size_t i = 0; i < std::size (presetFileOrder); ++i)
        EXPECT_EQ (strip::presetOrder[i], presetFileOrder[i]) << i;
}

// Every row goes through every place that stores, resets or copies a strip: a row that
// one of them did not handle comes back at its default instead of its own value.
TEST (StripParameters, EveryRowSurvivesFileHandoffResetAndCopy)
{
    settingstest::TempDataFolder data;
    const auto mix = distinctMix();

    // Mixer file: written and read back.
    const auto file = data.file ("mixer-v5.xml");
    auto document = MixerSettings::documentToKeep (nullptr);
    ASSERT_TRUE (MixerSettings::save (file, *document, "/kit", mix));
    const auto reread = settings::readDataFileXml (file);
    ASSERT_NE (reread, nullptr);
    const auto fromFile = MixerSettings::read (reread.get(), "/kit");

    // Preset: written, as file text, parsed and validated.
    const auto presetFile = data.file ("p.json");
    ASSERT_TRUE (presets::savePresetFile (presetFile, presets::captureMix (mix)));
    const auto fromPreset = presets::readPresetFile (presetFile);
    ASSERT_TRUE (fromPreset.has_value());

    // The engine's atomics: stored, copied into another set, read back.
    settingstest::TestMix engine, copy;
    engine.values().store (mix);
    copy.values().copyFrom (engine.values());
    const auto copied = copy.values().load();

    // Reset: every row back at its default.
    MixerSettings::resetToDefaults (copy.values());
    const auto reset = copy.values().load();

    for (int i = 0; i < piece::count; ++i)
        for (const auto& p : strip::parameters)
        {
            SCOPED_TRACE (std::string (p.fileName) + " of piece " + std::to_string (i));
            const float want = mix.strips[(size_t) i][p.id];
            EXPECT_EQ (fromFile.strips[(size_t) i][p.id], want);
            EXPECT_EQ (copied.strips[(size_t) i][p.id], want);
            EXPECT_EQ (engine.channels[(size_t) i].load (p.id), want);
            EXPECT_EQ (reset.strips[(size_t) i][p.id], p.defaultValue);
            if (p.presetSlot >= 0)
            {
                EXPECT_EQ (fromPreset->channels[(size_t) i][p.id], want);
            }
            EXPECT_TRUE (reread->getChildElement (0)->getChildElement (i)->hasAttribute (p.fileName));
        }

    EXPECT_FALSE (fromFile.limiter);
    EXPECT_FALSE (fromPreset->limiter);
    EXPECT_TRUE (reset.limiter);
}

// The readers limit each row to the range the table gives it.
TEST (StripParameters, ReadersHoldEveryRowToItsRange)
{
    juce::XmlElement kit ("Kit");
    auto* high = kit.createNewChildElement ("Channel");
    high->setAttribute ("id", 0);
    auto* low = kit.createNewChildElement ("Channel");
    low->setAttribute ("id", 1);
    for (const auto& p : strip::parameters)
        if (p.kind == strip::Kind::decimal)
        {
            high->setAttribute (p.fileName, (double) p.maximum + 100.0);
            low->setAttribute (p.fileName, (double) p.minimum - 100.0);
        }

    MixState mix;
    MixerSettings::applyKitElement (kit, mix);

    PresetMix preset;
    for (const auto& p : strip::parameters)
    {
        if (p.kind != strip::Kind::decimal)
            continue;
        SCOPED_TRACE (p.fileName);
        EXPECT_EQ (mix.strips[0][p.id], p.maximum);
        EXPECT_EQ (mix.strips[1][p.id], p.minimum);

        // A preset is refused, not clamped, one step beyond either end.
        if (p.presetSlot < 0)
            continue;
        for (const float beyond : { p.maximum + (float) p.step, p.minimum - (float) p.step })
        {
            auto value = presets::writePreset (preset);
            auto* channels = value.getProperty ("channels", {}).getArray();
            channels->getReference (0).getArray()->set (p.presetSlot, (double) beyond);
            ASSERT_TRUE (presets::validatePreset (presets::writePreset (preset)).has_value());
            EXPECT_FALSE (presets::validatePreset (value).has_value());
        }
    }
}
