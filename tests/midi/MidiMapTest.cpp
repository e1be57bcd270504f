#include "midi/MidiMap.h"
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

TEST (MidiMap, PublishReplacesTheWholeTable)
{
    NoteTable table;
    for (auto& e : table)
        e = 3;

    midimap::publishMidiMap ({ { 178, 4 }, { 1188, 8 }, { 5000, 1 }, { -3, 2 } }, table);

    int mapped = 0;
    for (int key = 0; key < mapKeyCount; ++key)
        if (table[(size_t) key].load() != piece::none)
            ++mapped;
    EXPECT_EQ (mapped, 2);
    EXPECT_EQ (table[178].load(), 4);
    EXPECT_EQ (table[1188].load(), 8);
}

TEST (MidiMap, WrittenFileHasExactBytes)
{
    miditest::ScopedDataFolder data;
    const auto file = data.folder.getChildFile ("deeper").getChildFile (appdata::mappingFile);

    ASSERT_TRUE (midimap::writeFile ({ { 1188, 8 }, { 178, 4 } }, file)); // creates the folder too

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String ("{\r\n  \"n178\": 4,\r\n  \"n1188\": 8\r\n}"));

    // Rewriting replaces the whole file.
    ASSERT_TRUE (midimap::writeFile ({ { 36, 0 } }, file));
    bytes.reset();
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String ("{\r\n  \"n36\": 0\r\n}"));
}

TEST (MidiMap, FactoryMapFileText)
{
    const auto text = midimap::toFileText (defaultMidiMap());
    EXPECT_TRUE (text.startsWithChar ('{')); // no byte-order mark
    EXPECT_TRUE (text.contains ("\"n1188\": 8"));
    EXPECT_TRUE (text.contains ("\"n1198\": 2"));
    EXPECT_EQ (juce::StringArray::fromLines (text).size(), 13); // braces and eleven entries
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    // Ascending key order.
    EXPECT_LT (text.indexOf ("n1188"), text.indexOf ("n1190"));
    EXPECT_LT (text.indexOf ("n1203"), text.indexOf ("n1209"));

    EXPECT_EQ (midimap::fromJson (juce::JSON::parse (text)), defaultMidiMap());
}

TEST (MidiMap, TolerantReading)
{
    struct Case
    {
        const char* json;
        std::optional<MidiMap> expected;
    };

    const std::vector<Case> cases {
        { R"({"n1188": 8, "x36": 4, "n3000": 1, "n36": 12})", MidiMap { { 1188, 8 }, { 36, 4 } } },
        { "{}", MidiMap {} },
        { R"({"n178": "4", "n179": 5.9, "n180": -1, "n-2": 3, "n2047": 9, "n2048": 9})",
          MidiMap { { 178, 4 }, { 179, 5 }, { 2047, 9 } } },
        { R"({"n99999999999999999999": 1, "n4294967332": 2, "n40": 1e300, "n41": -1e300, "n42": 10})", MidiMap {} },
        { R"({"n50": {"a": 1}, "n51": [1], "n52": true, "n53": null})",
          MidiMap { { 50, 0 }, { 51, 0 }, { 52, 1 }, { 53, 0 } } },
        { R"({"n 60": 3, "n61abc": 4, "n+62": 5, "n\u0663": 6, "n": 7})",
          MidiMap { { 60, 3 }, { 61, 4 }, { 62, 5 }, { 0, 7 } } },
        { "[1, 2, 3]", std::nullopt },
        { "8", std::nullopt },
        { "\"text\"", std::nullopt },
        { "not json at all", std::nullopt },
        { "", std::nullopt },
    };

    for (const auto& c : cases)
    {
        juce::var json;
        const auto parsed = juce::JSON::parse (juce::String (c.json), json);
        const auto map = parsed.failed() ? std::nullopt : midimap::fromJson (json);
        EXPECT_EQ (map, c.expected) << c.json;
    }
}

TEST (MidiMap, ReadFileGivesNothingForMissingOrBadFiles)
{
    miditest::ScopedDataFolder data;
    const auto file = data.folder.getChildFile (appdata::mappingFile);

    EXPECT_FALSE (midimap::readFile (file).has_value());

    file.replaceWithText ("{\"n1188\": 8,");
    EXPECT_FALSE (midimap::readFile (file).has_value());

    const char garbage[] = { '\x00', '\xff', '\xfe', '\x01' };
    file.replaceWithData (garbage, sizeof (garbage));
    EXPECT_FALSE (midimap::readFile (file).has_value());

    file.replaceWithText ("{\"x36\": 4}");
    EXPECT_EQ (midimap::readFile (file), (MidiMap { { 36, 4 } }));

    EXPECT_FALSE (midimap::readFile (data.folder).has_value()); // a folder is not a file
}

TEST (MidiMap, WriteFailsBelowARegularFile)
{
    miditest::ScopedUnwritableDataFolder data;
    const auto file = appdata::appDataFile (appdata::mappingFile);
    EXPECT_FALSE (midimap::writeFile (defaultMidiMap(), file));
    EXPECT_FALSE (file.exists());
}
