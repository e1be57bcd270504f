#include "core/SettingsFile.h"
#include "midi/MidiMap.h"
#include "settings/Presets.h"
#include "SettingsTestSupport.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

namespace
{
juce::String repeated (const char* s, int n)
{
    return juce::String::repeatedString (s, n);
}
} // namespace

TEST (SafeJson, NestingDepthIsCheckedBeforeParsingAndStringsDoNotCount)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool parses;
    };
    const Case cases[] = {
        { "at the limit", repeated ("[", 8) + repeated ("]", 8), true },
        { "one level deeper", repeated ("[", 9) + repeated ("]", 9), false },
        { "objects count like arrays", "{\"a\":{\"b\":" + repeated ("[", 7) + repeated ("]", 7) + "}}", false },
        { "brackets inside strings", "{\"a\":\"" + repeated ("[{", 500) + "\"}", true },
        { "an escaped quote does not end the string", "{\"a\":\"x\\\"[[[[[[[[[[\"}", true },
        { "52,000 brackets", repeated ("[", 52000), false },
        { "not JSON", "{\"a\":", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (settings::parseJson (c.text, 8).has_value(), c.parses) << c.name;
}

TEST (SafeJson, IntegersBeyondSixtyFourBitsAreLargeNumbersNotWrapped)
{
    // 2^64 + 1 would wrap to 1 in the framework's parser.
    const auto parsed = settings::parseJson ("{\"v\": 18446744073709551617, \"w\": -18446744073709551617, "
                                             "\"small\": 123456789012345678, \"f\": 1.5e3, \"s\": \"18446744073709551617\"}",
                                             8);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_NEAR ((double) (*parsed)["v"], 1.8446744073709552e19, 1.0e5);
    EXPECT_NEAR ((double) (*parsed)["w"], -1.8446744073709552e19, 1.0e5);
    EXPECT_EQ ((juce::int64) (*parsed)["small"], 123456789012345678LL);
    EXPECT_EQ ((double) (*parsed)["f"], 1500.0);
    EXPECT_EQ ((*parsed)["s"].toString(), "18446744073709551617");
}

TEST (SafeJson, PresetsAndTheMappingFileRefuseHostileFiles)
{
    testsongs::TempFolder temp;
    const auto preset = temp.file ("hostile.json");

    // A deeply nested preset under the size limit, and one whose version wraps to 1.
    ASSERT_TRUE (preset.replaceWithText (repeated ("[", 52000)));
    ASSERT_LT (preset.getSize(), presets::maxFileBytes);
    EXPECT_FALSE (presets::readPresetFile (preset).has_value());

    settingstest::TestMix mix;
    settingstest::fillDistinct (mix, 2);
    const auto valid = presets::presetText (presets::writePreset (mix.values()));
    ASSERT_TRUE (preset.replaceWithText (valid));
    ASSERT_TRUE (presets::readPresetFile (preset).has_value());
    ASSERT_TRUE (valid.contains ("\"version\": 1"));
    ASSERT_TRUE (preset.replaceWithText (valid.replace ("\"version\": 1", "\"version\": 18446744073709551617")));
    EXPECT_FALSE (presets::readPresetFile (preset).has_value());

    // The mapping file: nesting, size, and a piece id that would wrap to 3 (a key of Tom 1).
    const auto mapping = temp.file ("mapping-v2.json");
    ASSERT_TRUE (mapping.replaceWithText (repeated ("{\"a\":", 30000)));
    EXPECT_FALSE (midimap::readFile (mapping).has_value());
    ASSERT_TRUE (mapping.replaceWithText ("{\"n36\": 8, \"pad\": \"" + repeated ("x", (int) midimap::maxFileBytes) + "\"}"));
    EXPECT_FALSE (midimap::readFile (mapping).has_value());
    ASSERT_TRUE (mapping.replaceWithText ("{\"n36\": 8, \"n37\": 18446744073709551619}"));
    const auto map = midimap::readFile (mapping);
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (map->at (36), 8);
    EXPECT_EQ (map->count (37), 0u);
}
