#include "settings/MixerSettings.h"
#include "SettingsTestSupport.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>

#include <functional>

using namespace settingstest;

namespace
{
juce::File mixerFile()
{
    return appdata::appDataFile (appdata::mixerFile);
}

void writeText (const juce::File& f, const juce::String& text)
{
    ASSERT_TRUE (f.replaceWithText (text));
}

/** A mixer file holding one `Kit` entry for the built-in kit with the given channels. */
juce::String mixerDocument (const juce::String& channels, const juce::String& kitAttribute = "kit=\"\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Mixer><Kit " + kitAttribute + ">" + channels +
           "</Kit></Mixer>";
}
} // namespace

TEST (MixerSettings, KitsKeepTheirOwnMixAcrossSwitches)
{
    TempDataFolder data;
    const juce::String kitA = "/home/drummer/kits/Rock Kit", kitB = "/home/drummer/kits/rock kit";

    TestMix engine;
    fillDistinct (engine, 1);
    const auto savedA = presets::captureMix (engine.values());
    const auto savedCymbalsA = cymbalValues (engine);
    ASSERT_TRUE (MixerSettings::save (mixerFile(), kitA, engine.values()));

    // Switching to B: B has no entry, so it starts from the defaults whatever A had.
    MixerSettings::load (mixerFile(), kitB, engine.values());
    TestMix defaults;
    EXPECT_EQ (presets::captureMix (engine.values()), presets::captureMix (defaults.values()));
    EXPECT_EQ (cymbalValues (engine), cymbalValues (defaults));

    fillDistinct (engine, 2);
    const auto savedB = presets::captureMix (engine.values());
    ASSERT_TRUE (MixerSettings::save (mixerFile(), kitB, engine.values()));

    MixerSettings::load (mixerFile(), kitA, engine.values());
    EXPECT_EQ (presets::captureMix (engine.values()), savedA);
    EXPECT_EQ (cymbalValues (engine), savedCymbalsA);

    // Saving A again replaces its entry instead of adding one.
    ASSERT_TRUE (MixerSettings::save (mixerFile(), kitA, engine.values()));
    const auto doc = juce::parseXML (mixerFile());
    ASSERT_NE (doc, nullptr);
    ASSERT_EQ (doc->getNumChildElements(), 2);
    EXPECT_EQ (doc->getChildElement (0)->getStringAttribute ("kit"), kitB); // most recently saved last
    EXPECT_EQ (doc->getChildElement (1)->getStringAttribute ("kit"), kitA);

    MixerSettings::load (mixerFile(), kitB, engine.values());
    EXPECT_EQ (presets::captureMix (engine.values()), savedB);
}

TEST (MixerSettings, EntryWithoutKitAttributeBelongsToTheBuiltInKit)
{
    TempDataFolder data;
    writeText (mixerFile(), "<Mixer><Kit><Channel id=\"6\" gain=\"0.5\"/></Kit>"
                            "<Kit kit=\"/k\"><Channel id=\"6\" gain=\"0.25\"/></Kit>"
                            "<Other kit=\"\"><Channel id=\"6\" pan=\"0.5\"/></Other></Mixer>");
    TestMix engine;
    MixerSettings::load (mixerFile(), {}, engine.values());
    // Both matching entries apply in document order: the later one resets gain to its default.
    EXPECT_FLOAT_EQ (engine.channels[6].gain, 1.0f);
    EXPECT_FLOAT_EQ (engine.channels[6].pan, 0.5f);

    writeText (mixerFile(), "<Mixer><Kit><Channel id=\"6\" gain=\"0.5\"/></Kit>"
                            "<Kit kit=\"/k\"><Channel id=\"6\" gain=\"0.25\"/></Kit></Mixer>");
    MixerSettings::load (mixerFile(), {}, engine.values());
    EXPECT_FLOAT_EQ (engine.channels[6].gain, 0.5f);

    // Saving the built-in kit removes the entry without "kit" and keeps the other kit's.
    ASSERT_TRUE (MixerSettings::save (mixerFile(), {}, engine.values()));
    const auto doc = juce::parseXML (mixerFile());
    ASSERT_EQ (doc->getNumChildElements(), 2);
    EXPECT_EQ (doc->getChildElement (0)->getStringAttribute ("kit"), "/k");
    EXPECT_TRUE (doc->getChildElement (1)->hasAttribute ("kit"));
    EXPECT_EQ (doc->getChildElement (1)->getStringAttribute ("kit"), "");
}

TEST (MixerSettings, ReaderClampsAndFallsBack)
{
    struct Case
    {
        const char* attributes; // on the Channel of the given id
        int id;
        std::function<bool (TestMix&)> holds;
    };

    const std::vector<Case> cases {
        { "cyHard=\"20\"", 0, [] (TestMix& m) { return m.cymbals[0].cyHard == 44; } },
        { "cyHard=\"200\"", 1, [] (TestMix& m) { return m.cymbals[1].cyHard == 127; } },
        { "ratio=\"0.5\"", 3, [] (TestMix& m) { return m.channels[3].ratio == 1.0f; } },
        { "midHz=\"9000\"", 4, [] (TestMix& m) { return m.channels[4].midHz == 6000.0f; } },
        { "reverb=\"-0.2\"", 5, [] (TestMix& m) { return m.channels[5].reverb == 0.0f; } },
        { "gain=\"7\" pan=\"-3\"", 6,
          [] (TestMix& m) { return m.channels[6].gain == 1.5f && m.channels[6].pan == -1.0f; } },
        { "low=\"-13\" high=\"13\" lowHz=\"1\" highHz=\"1e9\" pitch=\"99\" threshold=\"5\"", 7,
          [] (TestMix& m)
          {
              auto& c = m.channels[7];
              return c.low == -12.0f && c.high == 12.0f && c.lowHz == 40.0f && c.highHz == 16000.0f &&
                     c.pitch == 12.0f && c.threshold == 0.0f;
          } },
        { "cyCurve=\"0.1\" cyAttack=\"9\" cySustain=\"0\"", 0,
          [] (TestMix& m) {
              return m.cymbals[0].cyCurve == 0.35f && m.cymbals[0].cyAttack == 1.5f && m.cymbals[0].cySustain == 0.3f;
          } },
        // Not finite: the default, not a bound.
        { "ratio=\"inf\" midHz=\"-inf\" reverb=\"nan\" threshold=\"1e999\"", 2,
          [] (TestMix& m)
          {
              auto& c = m.channels[2];
              return c.ratio == 3.0f && c.midHz == 2000.0f && c.reverb == 0.0f && c.threshold == -18.0f;
          } },
        { "cyCurve=\"inf\" cyAttack=\"nan\" cySustain=\"-inf\"", 1,
          [] (TestMix& m)
          {
              auto& c = m.cymbals[1];
              return c.cyCurve == 0.65f && c.cyAttack == 1.1f && c.cySustain == 1.0f;
          } },
        // gain and pan are only clamped: infinity takes the nearer bound; NaN keeps the default.
        { "gain=\"inf\" pan=\"-inf\"", 8,
          [] (TestMix& m) { return m.channels[8].gain == 1.5f && m.channels[8].pan == -1.0f; } },
        { "gain=\"nan\" pan=\"NaN\"", 8,
          [] (TestMix& m) { return m.channels[8].gain == 1.0f && m.channels[8].pan == 0.0f; } },
        // Present but not a number reads as 0 and is then clamped.
        { "ratio=\"abc\" gain=\"x\" lowHz=\"\"", 9,
          [] (TestMix& m)
          { return m.channels[9].ratio == 1.0f && m.channels[9].gain == 0.0f && m.channels[9].lowHz == 40.0f; } },
        // Switches follow the framework's rule: true when the text begins with 1, t, T, y or Y.
        { "mute=\"yes\" solo=\"T\" bypass=\"0\" compress=\"true\"", 3,
          [] (TestMix& m)
          {
              auto& c = m.channels[3];
              return c.mute && c.solo && ! c.bypass && c.compress;
          } },
    };

    TempDataFolder data;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        writeText (mixerFile(), mixerDocument ("<Channel id=\"" + juce::String (c.id) + "\" " + c.attributes + "/>"));
        TestMix engine;
        fillDistinct (engine, 3); // the load must reset first
        MixerSettings::load (mixerFile(), {}, engine.values());
        EXPECT_TRUE (c.holds (engine));
    }
}

TEST (MixerSettings, IgnoredChannelsAndCymbalAttributesOnOtherPieces)
{
    TempDataFolder data;
    writeText (mixerFile(), mixerDocument ("<Channel id=\"10\" gain=\"0.1\"/>"
                                           "<Channel gain=\"0.2\"/>"
                                           "<Channel id=\"-1\" gain=\"0.3\"/>"
                                           "<Channel id=\"2\" cyHard=\"100\" cyCurve=\"1.2\" gain=\"0.4\"/>"));
    TestMix engine;
    fillDistinct (engine, 1);
    MixerSettings::load (mixerFile(), {}, engine.values());

    TestMix defaults;
    for (int i = 0; i < piece::count; ++i)
        EXPECT_FLOAT_EQ (engine.channels[(size_t) i].gain, i == 2 ? 0.4f : 1.0f) << i;
    EXPECT_EQ (cymbalValues (engine), cymbalValues (defaults));
}

TEST (MixerSettings, LastChannelDecidesTheLimiter)
{
    TempDataFolder data;
    TestMix engine;

    writeText (mixerFile(), mixerDocument ("<Channel id=\"0\" limiter=\"0\"/><Channel id=\"1\" limiter=\"1\"/>"
                                           "<Channel id=\"2\" limiter=\"0\"/>"));
    MixerSettings::load (mixerFile(), {}, engine.values());
    EXPECT_FALSE (engine.limiter);

    writeText (mixerFile(), mixerDocument ("<Channel id=\"0\" limiter=\"0\"/><Channel id=\"1\" limiter=\"0\"/>"
                                           "<Channel id=\"2\"/>"));
    MixerSettings::load (mixerFile(), {}, engine.values());
    EXPECT_TRUE (engine.limiter); // absent reads as on
}

TEST (MixerSettings, MissingMalformedOrForeignFilesGiveDefaults)
{
    TempDataFolder data;
    TestMix defaults;

    for (const char* text : std::initializer_list<const char*> {
             "", "not xml", "<Mixer><Kit kit=\"\"><Channel id=\"1\" gain=\"0.5\"", nullptr })
    {
        mixerFile().deleteFile();
        if (text != nullptr)
            writeText (mixerFile(), text);

        TestMix engine;
        fillDistinct (engine, 1);
        MixerSettings::load (mixerFile(), {}, engine.values());
        EXPECT_EQ (presets::captureMix (engine.values()), presets::captureMix (defaults.values()));
        EXPECT_EQ (cymbalValues (engine), cymbalValues (defaults));
    }

    // The root's tag is not checked on reading.
    writeText (mixerFile(), "<Foreign><Kit kit=\"\"><Channel id=\"1\" gain=\"0.5\"/></Kit></Foreign>");
    TestMix engine;
    MixerSettings::load (mixerFile(), {}, engine.values());
    EXPECT_FLOAT_EQ (engine.channels[1].gain, 0.5f);

    // ... but saving replaces a foreign root by a fresh document, keeping a copy aside.
    ASSERT_TRUE (MixerSettings::save (mixerFile(), "/other", engine.values()));
    const auto doc = juce::parseXML (mixerFile());
    ASSERT_NE (doc, nullptr);
    EXPECT_TRUE (doc->hasTagName ("Mixer"));
    EXPECT_EQ (doc->getNumChildElements(), 1);
    EXPECT_TRUE (settings::backupFileFor (mixerFile()).loadFileAsString().startsWith ("<Foreign>"));
}

TEST (MixerSettings, BrokenUtf8IsReadSafely)
{
    TempDataFolder data;
    TestMix engine;

    // A multi-byte lead byte as the last byte of an unclosed root: the framework's parser,
    // fed the raw bytes, reads past the end of its buffer looking for the next character.
    const char cut[] = "<Mixer><Kit kit=\"\"><Channel id=\"3\" gain=\"0.5\"/></Kit>\xcd";
    ASSERT_TRUE (mixerFile().replaceWithData (cut, sizeof (cut) - 1));
    MixerSettings::load (mixerFile(), {}, engine.values());
    EXPECT_FLOAT_EQ (engine.channels[3].gain, 1.0f); // not well-formed: defaults
    EXPECT_TRUE (MixerSettings::save (mixerFile(), {}, engine.values()));
    EXPECT_TRUE (settings::backupFileFor (mixerFile()).existsAsFile());

    // Invalid UTF-8 in a complete document is read as Windows-1252, like any loaded text.
    const char latin1[] = "<Mixer><Kit kit=\"/kits/Bater\xed"
                          "a\"><Channel id=\"3\" gain=\"0.5\"/></Kit></Mixer>";
    ASSERT_TRUE (mixerFile().replaceWithData (latin1, sizeof (latin1) - 1));
    MixerSettings::load (mixerFile(),
                         juce::String::fromUTF8 ("/kits/Bater\xc3\xad"
                                                 "a"),
                         engine.values());
    EXPECT_FLOAT_EQ (engine.channels[3].gain, 0.5f);
}

TEST (MixerSettings, WrittenAttributesInOrderAndNumberForms)
{
    TempDataFolder data;
    TestMix engine;
    ASSERT_TRUE (MixerSettings::save (mixerFile(), "/k", engine.values()));

    const auto doc = juce::parseXML (mixerFile());
    ASSERT_NE (doc, nullptr);
    ASSERT_TRUE (doc->hasTagName ("Mixer"));
    EXPECT_EQ (doc->getNumAttributes(), 0);
    const auto* kit = doc->getChildElement (0);
    ASSERT_TRUE (kit->hasTagName ("Kit"));
    EXPECT_EQ (kit->getNumAttributes(), 1);
    ASSERT_EQ (kit->getNumChildElements(), piece::count);

    // The strip's attributes in table order (today's names and order are pinned by
    // StripParameters.StoredNamesAndOrderAreTodays), then the kit-wide limiter.
    juce::StringArray common { "id" };
    for (const auto& p : strip::parameters)
        common.add (p.fileName);
    common.add ("limiter");
    const juce::StringArray cymbal { "cyCurve", "cyAttack", "cySustain", "cyHard", "cyNormalize", "cyOverlap" };

    for (int i = 0; i < piece::count; ++i)
    {
        const auto* c = kit->getChildElement (i);
        ASSERT_TRUE (c->hasTagName ("Channel"));
        auto expected = common;
        if (i < 2)
            expected.addArray (cymbal);

        juce::StringArray names;
        for (int a = 0; a < c->getNumAttributes(); ++a)
            names.add (c->getAttributeName (a));
        EXPECT_EQ (names, expected) << i;
        EXPECT_EQ (c->getStringAttribute ("id"), juce::String (i));
    }

    const auto* crash = kit->getChildElement (0);
    EXPECT_EQ (crash->getStringAttribute ("gain"), "1.0");
    EXPECT_EQ (crash->getStringAttribute ("threshold"), "-18.0");
    EXPECT_EQ (crash->getStringAttribute ("mute"), "0");
    EXPECT_EQ (crash->getStringAttribute ("limiter"), "1");
    EXPECT_EQ (crash->getStringAttribute ("cyHard"), "75");
    EXPECT_TRUE (crash->getStringAttribute ("cyCurve").startsWith ("0.6499999761")); // the float's own digits
    EXPECT_EQ (crash->getStringAttribute ("cyNormalize"), "1");

    // The framework's default text format: declaration with UTF-8, indented elements.
    EXPECT_TRUE (mixerFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST (MixerSettings, DamagedFileIsKeptAsBakBeforeBeingReplaced)
{
    TempDataFolder data;
    const juce::String damaged = "<Mixer><Kit kit=\"/a\"><Channel id=\"0\" gain=\"0.3\"/></Kit><Kit kit=\"/b\"";
    writeText (mixerFile(), damaged);

    TestMix engine;
    ASSERT_TRUE (MixerSettings::save (mixerFile(), "/c", engine.values()));
    EXPECT_EQ (settings::backupFileFor (mixerFile()).getFileName(), "mixer-v5.xml.bak");
    EXPECT_EQ (settings::backupFileFor (mixerFile()).loadFileAsString(), damaged);
    ASSERT_NE (juce::parseXML (mixerFile()), nullptr);

    // A readable file makes no copy, and the old copy stays as it was.
    ASSERT_TRUE (MixerSettings::save (mixerFile(), "/d", engine.values()));
    EXPECT_EQ (settings::backupFileFor (mixerFile()).loadFileAsString(), damaged);

    // No temporary files are left beside the target.
    EXPECT_EQ (data.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles),
               2);
    EXPECT_EQ (data.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST (MixerSettings, WriteIntoUncreatableFolderChangesNothing)
{
    const auto blocker = juce::File::createTempFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a regular file where a folder would have to be"));
    const ScopedDataFolder inside (blocker.getChildFile ("sub"));

    TestMix engine;
    fillDistinct (engine, 4);
    const auto before = presets::captureMix (engine.values());
    const auto cymbalsBefore = cymbalValues (engine);

    EXPECT_FALSE (MixerSettings::save (appdata::appDataFile (appdata::mixerFile), "/k", engine.values()));
    EXPECT_EQ (presets::captureMix (engine.values()), before);
    EXPECT_EQ (cymbalValues (engine), cymbalsBefore);
    EXPECT_FALSE (blocker.getChildFile ("sub").exists());
    EXPECT_EQ (blocker.loadFileAsString(), "a regular file where a folder would have to be");

    blocker.deleteFile();
}
