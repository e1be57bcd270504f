// Found by fuzzing: the framework's XML parser never returns on a processing instruction
// followed by text inside an element, so such a settings, library or kit-roots file hung
// the program at start-up. The readers take it as malformed. It also read past the end of
// a text that ends in a broken hexadecimal character reference (caught by the address
// sanitizer). And it recurses once per level of nesting: 60,000 nested elements crashed
// the program (a stack overflow) in every build.

#include "core/AppDataFolder.h"
#include "core/SettingsFile.h"
#include "core/SettingsFile.h"
#include "kits/HydrogenKits.h"
#include "kits/KitDiscovery.h"
#include "library/LibraryModel.h"
#include "settings/AudioSettings.h"
#include "settings/MixerSettings.h"
#include "settings/PracticeSettings.h"
#include "settings/SettingsTestSupport.h"
#include "support/ScopedAppDataFolder.h"

#include <filesystem>
#include <functional>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

#include <gtest/gtest.h>

namespace
{
juce::String nested (int levels, const char* open = "<a>", const char* close = "</a>")
{
    std::string text; // the framework's string grows slowly when appended to this often
    for (int i = 0; i < levels; ++i)
        text += open;
    for (int i = 0; i < levels; ++i)
        text += close;
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

int treeDepth (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, treeDepth (*child));
    return 1 + deepest;
}
} // namespace

TEST (XmlParseSafety, InstructionsInsideTheRootAreRefusedOthersParse)
{
    struct Case
    {
        const char* text;
        bool parses;
    };
    const Case cases[] = {
        { "<a><?x?>b</a>", false }, // the framework's parser would loop here forever
        { "<a>  <?x y?>  text</a>", false },
        { "<a><b/><?x?></a>", false },
        { "<?xml version=\"1.0\"?><?other?><!-- c --><a v=\"1\">b</a>", true },
        { "<!DOCTYPE a><a><!-- <b> -->b</a>", true },
        { "<a>b</a><?after?>", false }, // conservative: anything after the root start
        { "", false },
        { "<?xml version=\"1.0\"?>", false },
        { "<a>&#x", false },
        { "<a>&#x4", false },
        { "<a v=\"&#x", false },
        { "<a>&#x41;</a>", true },
        // Shapes the framework's parser reads in a way of its own, or that would let it
        // nest without bound, are refused rather than followed.
        { "<!DOCTYPE a [<!ENTITY e \"<b><b></b></b>\">]><a>&e;</a>", false }, // entities expand into elements
        { "<a>&unknown;</a>", false },
        { "<a>&#;</a>", false },
        { "<a>&#1234567890123;</a>", false }, // more digits than the parser reads
        { "<a>&#x123456789;</a>", false },
        { "< a/>", false },                                  // a space after "<"
        { "<a x=y/>", false },                               // an unquoted attribute
        { "<a x=\"&#x\"><b/></a>", false },                 // the parser would read past the quote
        { "<a <!-- c --> x=\"1\"/>", false },
        { "<a\v/>", false }, // white space only to the framework
        { "<a\xc3\xa9/>", false }, // a name the framework may end elsewhere
        { "<a><!doctype b></a>", false },
        // The plain shapes of our files and Hydrogen's are read as before.
        { "<a x='1' y = \"&lt;&AMP;&#10;&#xe9;\">t &gt; <b/><![CDATA[<c>]]><!-- </a> --></a>", true },
        { "<library></other>", true }, // the framework does not match end tags
        { "<a><b></b", true },         // nor need the last ">"
        { "\r\n <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE a SYSTEM \"a.dtd\">\r\n<a>\xc3\xa9</a>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (settings::parseXmlText (juce::String::fromUTF8 (c.text)) != nullptr, c.parses);
    }
}

TEST (XmlParseSafety, SettingsLibraryAndKitRootsFilesWithSuchAnInstructionLoadAsMalformed)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-xml-safety-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const char* text = "<?xml version=\"1.0\"?>\n<library><?x?>b<track path=\"/a.wav\"/></library>";

    const auto practice = folder.getChildFile ("practice.xml");
    ASSERT_TRUE (practice.replaceWithText (text));
    EXPECT_FALSE (PracticeSettings::read (practice).has_value());

    const auto libraryFile = folder.getChildFile ("music-library.xml");
    ASSERT_TRUE (libraryFile.replaceWithText (text));
    {
        LibraryModel library ([] (const juce::File&) { return false; }, [] { return 0.0; }, [] { return 0.0; },
                              [] (double) {}, libraryFile);
        library.loadLibrary();
        EXPECT_TRUE (library.getTracks().empty());
    }

    {
        testsupport::ScopedAppDataFolder data (folder);
        ASSERT_TRUE (appdata::appDataFile (appdata::kitRootsFile).replaceWithText (text));
        EXPECT_TRUE (kits::readKitRoots().empty());
    }

    folder.deleteRecursively();
}

// Nesting is counted without recursion, exactly as the framework's parser nests: the limit
// is met exactly, one level more is refused, and 60,000 levels are refused at once
// however the levels are written.
TEST (XmlParseSafety, NestingIsRefusedPastTheLimitWithoutOverflowingTheStack)
{
    const settings::XmlLimits limits { 16, 1000 };
    const auto atLimit = settings::parseXmlText (nested (16), limits);
    ASSERT_NE (atLimit, nullptr);
    EXPECT_EQ (treeDepth (*atLimit), 16);
    EXPECT_EQ (settings::parseXmlText (nested (17), limits), nullptr);

    // Siblings and empty elements do not count as levels.
    juce::String wide = "<r>";
    for (int i = 0; i < 500; ++i)
        wide << "<a x=\"/>\"><b/></a>";
    wide << "</r>";
    EXPECT_NE (settings::parseXmlText (wide, { 16, 1501 }), nullptr); // 1,001 tags and 500 attributes
    EXPECT_EQ (settings::parseXmlText (wide, { 16, 1500 }), nullptr);

    for (const auto& deep : { nested (60000), nested (60000, "<a x='1'>", "</a>"), nested (60000, "<a><!-- c -->", "</a>"),
                              nested (60000, "<a>", ""), "<?xml version=\"1.0\"?>" + nested (60000, "<a>\n", "</a>\n") })
        EXPECT_EQ (settings::parseXmlText (deep), nullptr);
}

// The check accepts only what the framework's parser then reads with the nesting counted:
// texts built from every shape the check knows, with the pieces that could mislead a
// simpler count (">" and "/>" in values, comments and CDATA holding tags) are either
// refused or read at most as deep as allowed.
TEST (XmlParseSafety, WhatTheCheckAcceptsParsesWithinTheLimit)
{
    const char* pieces[] = { "<a>", "</a>", "<b/>", "<c x=\"/>\">", "<c x='</c>'>", "<!-- <a> -->", "<!-- </a> -->",
                             "<![CDATA[<a></a>]]>", "&amp;", "&#x3c;", "t", "</", ">", "\"", "'", "<d y=\"&lt;\"/>" };
    const settings::XmlLimits limits { 4, 10000 };
    juce::Random random (41);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round)
    {
        juce::String text = "<r>";
        const int count = random.nextInt (24);
        for (int i = 0; i < count; ++i)
            text << pieces[random.nextInt ((int) std::size (pieces))];
        text << "</r>";

        if (! settings::hasSafeXmlShape (text, limits))
            continue;
        ++accepted;
        const auto parsed = juce::parseXML (text + "\n");
        ASSERT_NE (parsed, nullptr) << text;
        EXPECT_LE (treeDepth (*parsed), limits.maxDepth) << text;
    }
    EXPECT_GT (accepted, 1000);
}

// One damaged file never stops the program: each XML file of the data folder, nested
// 60,000 deep, larger than its limit or a FIFO, is moved aside to its ".bak" with one
// notice for the window, and its reader gives the defaults (without blocking on the FIFO).
TEST (XmlParseSafety, EachDamagedDataFileIsMovedAsideWithANoticeAndReadsAsDefaults)
{
    settingstest::TempDataFolder data;
    struct Reader
    {
        const char* name;
        std::function<bool()> givesDefaults;
        juce::int64 maxBytes = settings::maxSettingsFileBytes;
        bool savesWhenClosed = false; // the library writes its (empty) file when it goes
    };
    const Reader readers[] = {
        { appdata::audioFile,
          [&]
          {
              const auto read = AudioSettings::read (data.file (appdata::audioFile));
              return read.deviceState == nullptr && read.master == AudioSettings::defaultMaster;
          } },
        { appdata::mixerFile,
          [&]
          {
              settingstest::TestMix mix;
              mix.channels[0].gain = 0.3f;
              MixerSettings::load (data.file (appdata::mixerFile), {}, mix.values());
              return mix.channels[0].gain == 1.0f;
          } },
        { appdata::practiceFile, [&] { return ! PracticeSettings::read (data.file (appdata::practiceFile)).has_value(); } },
        { appdata::libraryFile,
          [&]
          {
              LibraryModel library ([] (const juce::File&) { return false; }, [] { return 0.0; }, [] { return 0.0; },
                                    [] (double) {}, data.file (appdata::libraryFile));
              library.loadLibrary();
              return library.getTracks().empty();
          },
          128 * 1024 * 1024, true },
        { appdata::kitRootsFile, [] { return kits::readKitRoots().empty(); } },
        { appdata::hydrogenKitsFile, [] { return hydrogenkits::importedCopyOf (juce::File ("/h/kit")) == juce::File(); } },
    };

    enum class Damage { nested, tooLarge, fifo };
    for (const auto& reader : readers)
        for (const auto damage : { Damage::nested, Damage::tooLarge, Damage::fifo })
        {
            SCOPED_TRACE (juce::String (reader.name) + " " + juce::String ((int) damage));
            const auto file = data.file (reader.name);
            const auto backup = settings::backupFileFor (file);
            file.deleteFile();
            backup.deleteFile();
            if (damage == Damage::nested)
                ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>" + nested (60000, "<Kit kit=\"\">", "</Kit>")));
            else if (damage == Damage::tooLarge)
            {
                // Well-formed but past the limit: a sparse file, so the test writes little.
                ASSERT_TRUE (file.replaceWithText ("<a/>"));
                std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) reader.maxBytes + 1);
            }
            else
            {
#if JUCE_WINDOWS
                continue;
#else
                ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
#endif
            }
            settings::takeDamagedFileNotices();

            EXPECT_TRUE (reader.givesDefaults());
            if (reader.savesWhenClosed)
                EXPECT_NE (settings::parseXmlFile (file), nullptr);
            else
                EXPECT_FALSE (file.exists());
            EXPECT_TRUE (backup.exists());
            const auto notices = settings::takeDamagedFileNotices();
            ASSERT_EQ (notices.size(), 1) << notices.joinIntoString ("\n");
            EXPECT_TRUE (notices[0].startsWith (reader.name)) << notices[0];
            EXPECT_TRUE (notices[0].contains (backup.getFileName())) << notices[0];

            // Read again: the defaults, and nothing more to tell.
            EXPECT_TRUE (reader.givesDefaults());
            EXPECT_TRUE (settings::takeDamagedFileNotices().isEmpty());
        }
}
