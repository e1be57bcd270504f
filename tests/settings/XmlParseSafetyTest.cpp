// Found by fuzzing: the framework's XML parser never returns on a processing instruction
// followed by text inside an element, so such a settings, library or kit-roots file hung
// the program at start-up. The readers take it as malformed. It also read past the end of
// a text that ends in a broken hexadecimal character reference (caught by the address
// sanitizer).

#include "app/AppDataFolder.h"
#include "kits/KitDiscovery.h"
#include "library/LibraryModel.h"
#include "settings/PracticeSettings.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (settings::parseXmlText (c.text) != nullptr, c.parses);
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

    appdata::setAppDataFolderOverride (folder);
    ASSERT_TRUE (appdata::appDataFile (appdata::kitRootsFile).replaceWithText (text));
    EXPECT_TRUE (kits::readKitRoots().empty());
    appdata::setAppDataFolderOverride ({});

    folder.deleteRecursively();
}
