#include "settings/Presets.h"
#include "ui/PresetsMenu.h"
#include "SettingsTestSupport.h"
#include "core/JsonText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace settingstest;

namespace
{
/** A preset value as a parsed file would give it, from writePreset of a distinct mix. */
juce::var validPresetValue()
{
    TestMix m;
    fillDistinct (m, 5);
    return juce::JSON::parse (presets::presetText (presets::writePreset (m.values())));
}

juce::Array<juce::var>& channelsOf (juce::var& preset)
{
    return *preset["channels"].getArray();
}
} // namespace

TEST (Presets, SavedPresetLoadsBackToTheSameValues)
{
    TempDataFolder data;
    TestMix source;
    fillDistinct (source, 3);
    // Values at the edges of their ranges must survive the widening and the decimal limit.
    source.channels[0].gain = 1.5f;
    source.channels[1].pan = -1.0f;
    source.channels[2].highHz = 16000.0f;
    source.channels[3].reverb = 0.99999994f;
    source.channels[4].threshold = -1.0e-7f;

    const auto chosen = data.file ("presets").getChildFile ("Mi mezcla.txt");
    ASSERT_TRUE (presets::savePresetFile (chosen, source.values()));
    EXPECT_FALSE (chosen.exists());
    const auto written = data.file ("presets").getChildFile ("Mi mezcla.json");
    ASSERT_TRUE (written.existsAsFile());

    TestMix target;
    const auto loaded = presets::readPresetFile (written);
    ASSERT_TRUE (loaded.has_value());
    presets::applyMix (*loaded, target.values());
    EXPECT_EQ (presets::captureMix (target.values()), presets::captureMix (source.values()));

    // CR LF line ends, no byte-order mark, no number with more than 15 decimal places.
    const auto bytes = written.loadFileAsString();
    EXPECT_TRUE (bytes.startsWith ("{\r\n  \"version\": 1,\r\n  \"limiter\": "));
    EXPECT_FALSE (bytes.replace ("\r\n", "").containsChar ('\n'));
    juce::MemoryBlock raw;
    ASSERT_TRUE (written.loadFileAsData (raw));
    EXPECT_EQ ((unsigned char) raw[0], '{');

    const auto tokens = juce::StringArray::fromTokens (bytes, " \r\n,[]{}:", "\"");
    for (const auto& t : tokens)
    {
        if (t.containsChar ('.'))
        {
            EXPECT_LE (t.fromFirstOccurrenceOf (".", false, false).length(), 15) << t;
        }
    }
}

TEST (Presets, NumberForms)
{
    EXPECT_EQ (settings::formatJsonNumber ((double) 0.65f), "0.649999976158142");
    EXPECT_EQ (settings::formatJsonNumber (1.0), "1.0");
    EXPECT_EQ (settings::formatJsonNumber (-18.0), "-18.0");
    EXPECT_EQ (settings::formatJsonNumber (0.5), "0.5");
    EXPECT_EQ (settings::formatJsonNumber (-0.0), "0.0");
    EXPECT_EQ (settings::formatJsonNumber (1.0e-20), "0.0");
    EXPECT_EQ (settings::formatJsonNumber (std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ ((float) juce::JSON::fromString (settings::formatJsonNumber ((double) 0.65f)), 0.65f);
}

TEST (Presets, LayoutIsTheFrameworksMultiLineLayout)
{
    // Without decimals in play, the text must be exactly what the framework writes.
    const auto v = juce::JSON::parse (R"({"a": 1, "b": [true, false, [], {}, "x\"y", [2, [3]]], "c": {"d": null}})");
    ASSERT_TRUE (v.isObject());
    EXPECT_EQ (settings::toJsonText (v), juce::JSON::toString (v));

    // With decimals, only the numbers differ.
    TestMix m;
    const auto preset = presets::writePreset (m.values());
    EXPECT_EQ (presets::presetText (preset),
               juce::JSON::toString (preset).replace ("0.6499999761581421", "0.649999976158142"));
}

TEST (Presets, RejectionsChangeNothing)
{
    const std::vector<std::pair<const char*, std::function<void (juce::var&)>>> faults {
        { "ratio 0.5 in one channel",
          [] (juce::var& p) { channelsOf (p).getReference (7).getArray()->set (10, 0.5); } },
        { "version 2", [] (juce::var& p) { p.getDynamicObject()->setProperty ("version", 2); } },
        { "version 1e300", [] (juce::var& p) { p.getDynamicObject()->setProperty ("version", 1.0e300); } },
        { "version 0.5", [] (juce::var& p) { p.getDynamicObject()->setProperty ("version", 0.5); } },
        { "version missing", [] (juce::var& p) { p.getDynamicObject()->removeProperty ("version"); } },
        { "limiter given as 1", [] (juce::var& p) { p.getDynamicObject()->setProperty ("limiter", 1); } },
        { "9 channels", [] (juce::var& p) { channelsOf (p).remove (9); } },
        { "11 channels", [] (juce::var& p) { channelsOf (p).add (channelsOf (p)[0]); } },
        { "17 values", [] (juce::var& p) { channelsOf (p).getReference (3).getArray()->add (true); } },
        { "15 values", [] (juce::var& p) { channelsOf (p).getReference (3).getArray()->remove (15); } },
        { "number as text", [] (juce::var& p) { channelsOf (p).getReference (0).getArray()->set (0, "1.0"); } },
        { "switch as number", [] (juce::var& p) { channelsOf (p).getReference (0).getArray()->set (12, 0); } },
        { "number as switch", [] (juce::var& p) { channelsOf (p).getReference (0).getArray()->set (3, true); } },
        { "gain above 1.5", [] (juce::var& p) { channelsOf (p).getReference (9).getArray()->set (0, 1.5000001); } },
        { "highHz below range", [] (juce::var& p) { channelsOf (p).getReference (9).getArray()->set (7, 1999); } },
        { "not finite", [] (juce::var& p)
          { channelsOf (p).getReference (2).getArray()->set (8, std::numeric_limits<double>::quiet_NaN()); } },
        { "channels not an array", [] (juce::var& p) { p.getDynamicObject()->setProperty ("channels", "x"); } },
        { "root not an object", [] (juce::var& p) { p = channelsOf (p)[0]; } },
    };

    for (const auto& [name, breakIt] : faults)
    {
        SCOPED_TRACE (name);
        auto preset = juce::JSON::parse (juce::JSON::toString (validPresetValue()));
        breakIt (preset);

        TestMix engine;
        fillDistinct (engine, 1);
        const auto before = presets::captureMix (engine.values());
        EXPECT_FALSE (presets::applyPresetValue (preset, engine.values()));
        EXPECT_EQ (presets::captureMix (engine.values()), before);
    }

    // Bounds are inclusive, integers count as numbers, further properties are ignored.
    auto preset = validPresetValue();
    channelsOf (preset).getReference (1).getArray()->set (3, 500);
    channelsOf (preset).getReference (1).getArray()->set (10, 1);
    preset.getDynamicObject()->setProperty ("name", "extra");
    preset.getDynamicObject()->setProperty ("version", 1.0); // converts to the integer 1
    TestMix engine;
    ASSERT_TRUE (presets::applyPresetValue (preset, engine.values()));
    EXPECT_EQ (engine.channels[1].lowHz, 500.0f);
    EXPECT_EQ (engine.channels[1].ratio, 1.0f);
}

TEST (Presets, FileLimitAndUnparsableFiles)
{
    TempDataFolder data;
    const auto text = presets::presetText (validPresetValue());
    const auto file = data.file ("p.json");

    // Padding after the document keeps it valid JSON: only the size decides.
    ASSERT_TRUE (
        file.replaceWithText (text + juce::String::repeatedString (" ", (int) (65535 - text.getNumBytesAsUTF8()))));
    ASSERT_EQ (file.getSize(), 65535);
    EXPECT_TRUE (presets::readPresetFile (file).has_value());

    ASSERT_TRUE (
        file.replaceWithText (text + juce::String::repeatedString (" ", (int) (65536 - text.getNumBytesAsUTF8()))));
    EXPECT_FALSE (presets::readPresetFile (file).has_value());

    for (const char* bad : { "", "{", "[1, 2]", "{\"version\": 1, \"limiter\": true, \"channels\": [" })
    {
        ASSERT_TRUE (file.replaceWithText (bad));
        EXPECT_FALSE (presets::readPresetFile (file).has_value()) << bad;
    }

    EXPECT_FALSE (presets::readPresetFile (data.file ("missing.json")).has_value());
}

TEST (Presets, BuiltInMixes)
{
    TestMix engine;
    fillDistinct (engine, 2);
    const auto cymbalsBefore = cymbalValues (engine);

    ASSERT_TRUE (presets::applyBuiltInPreset (presets::heavyMetal, engine.values()));
    for (int i = 0; i < piece::count; ++i)
    {
        const bool drum = i >= piece::tom1 && i <= piece::kick;
        const auto& c = engine.channels[(size_t) i];
        EXPECT_EQ (c.compress.load(), drum) << i;
        EXPECT_FLOAT_EQ (c.ratio, drum ? 4.0f : 3.0f) << i;
        EXPECT_FLOAT_EQ (c.gain, drum ? 0.9f : 0.6f) << i;
        EXPECT_FLOAT_EQ (c.pan, 0.0f);
        EXPECT_FALSE (c.mute || c.solo || c.bypass);
    }
    EXPECT_FLOAT_EQ (engine.channels[piece::kick].low, 4.0f);
    EXPECT_FLOAT_EQ (engine.channels[piece::kick].mid, -2.0f);
    EXPECT_FLOAT_EQ (engine.channels[piece::snare].high, 1.0f);
    EXPECT_FLOAT_EQ (engine.channels[piece::pedal].high, -2.0f);
    EXPECT_TRUE (engine.limiter);

    ASSERT_TRUE (presets::applyBuiltInPreset (presets::naturalAcoustic, engine.values()));
    TestMix flat;
    EXPECT_EQ (presets::captureMix (engine.values()), presets::captureMix (flat.values()));
    EXPECT_EQ (cymbalValues (engine), cymbalsBefore);

    EXPECT_EQ (presets::builtInPreset (presets::modernMetal), presets::builtInPreset (presets::alternativeRock));

    ASSERT_TRUE (presets::applyBuiltInPreset (presets::warmCymbals, engine.values()));
    EXPECT_FLOAT_EQ (engine.channels[piece::ride].gain, 0.45f);
    EXPECT_FLOAT_EQ (engine.channels[piece::ride].high, -5.0f);
    EXPECT_FLOAT_EQ (engine.channels[piece::kick].low, 2.0f);

    ASSERT_TRUE (presets::applyBuiltInPreset (presets::practicePlayAlong, engine.values()));
    EXPECT_FLOAT_EQ (engine.channels[piece::tom2].gain, 0.7f);
    EXPECT_FLOAT_EQ (engine.channels[piece::hihat].gain, 0.45f);
    EXPECT_FLOAT_EQ (engine.channels[piece::hihat].high, -2.0f);

    const auto before = presets::captureMix (engine.values());
    EXPECT_FALSE (presets::applyBuiltInPreset (0, engine.values()));
    EXPECT_FALSE (presets::applyBuiltInPreset (7, engine.values()));
    EXPECT_EQ (presets::captureMix (engine.values()), before);
    EXPECT_EQ (cymbalValues (engine), cymbalsBefore);
}

TEST (Presets, MenuItems)
{
    const auto menu = presets::createPresetsMenu();
    std::vector<std::pair<int, juce::String>> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().isSeparator ? -1 : it.getItem().itemID, it.getItem().text);

    const std::vector<std::pair<int, juce::String>> expected {
        { 1, "Modern Metal" },
        { 2, "Alternative Rock" },
        { 3, "Heavy Metal" },
        { 4, "Warm Cymbals" },
        { 5, "Natural Acoustic" },
        { 6, "Practice / Play Along" },
        { -1, "" },
        { 10, "Guardar / exportar JSON" },
        { 11, "Cargar / importar JSON" },
        { 12, "Abrir biblioteca de presets" },
    };
    EXPECT_EQ (items, expected);
}

TEST (Presets, FolderIsCreatedInTheDataFolder)
{
    TempDataFolder data;
    const auto folder = presets::presetsFolder();
    EXPECT_EQ (folder, data.file ("presets"));
    EXPECT_TRUE (folder.isDirectory());
}
