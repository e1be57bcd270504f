#include "FakePlayer.h"
#include "SongFixtures.h"

#include "core/AppDataFolder.h"
#include "core/PathIdentity.h"
#include "support/ScopedAppDataFolder.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

constexpr bool windowsPaths = pathidentity::platformRules == pathidentity::Rules::windows;

/** A song path of the tests ("/music/a.wav") as this platform writes an absolute one:
    on Windows "C:\music\a.wav". */
juce::String p (const juce::String& path)
{
    return windowsPaths && path.startsWithChar ('/') ? "C:" + path.replaceCharacter ('/', '\\') : path;
}

/** Library text with its absolute paths (attribute values that start with '/') in
    this platform's form. */
juce::String platformXml (const juce::String& text)
{
    if (! windowsPaths)
        return text;
    juce::String out;
    int from = 0;
    for (int at = text.indexOf ("=\"/"); at >= 0; at = text.indexOf (from, "=\"/"))
    {
        const auto end = text.indexOfChar (at + 2, '"');
        const auto stop = end < 0 ? text.length() : end;
        out << text.substring (from, at + 2) << p (text.substring (at + 2, stop));
        from = stop;
    }
    return out + text.substring (from);
}

class LibraryFileTest : public ::testing::Test
{
protected:
    songfixtures::TempFolder temp;
    juce::File file = temp / "music-library.xml";
    FakePlayer player;

    void writeLibrary (const juce::String& body, const juce::String& rootAttributes = {})
    {
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<library " +
                                           platformXml (rootAttributes) + ">\n" + platformXml (body) + "\n</library>\n"));
    }

    std::unique_ptr<LibraryModel> load()
    {
        auto library = player.makeLibrary (file);
        library->loadLibrary();
        return library;
    }
};

TEST_F (LibraryFileTest, KeepsFirstOfEqualPathsAndDropsRelativeOnes)
{
    writeLibrary (R"(<track path="/music/a.wav" title="first"/>
                     <track path="/music/a.wav" title="second"/>
                     <track path="/music/A.wav" title="upper"/>
                     <track path="a.wav" title="bare name"/>
                     <track path="music/b.wav" title="relative"/>
                     <track path="" title="empty"/>
                     <track title="no path"/>
                     <track path="/gone/never-existed.flac" title="missing file"/>
                     <other path="/music/c.wav"/>)");

    auto library = load();
    const auto& tracks = library->getTracks();

    if (windowsPaths)
    {
        // One file on Windows, however its name is spelt: the first spelling stays.
        ASSERT_EQ (tracks.size(), 2u);
        EXPECT_EQ (tracks[0].title, "first");
        EXPECT_EQ (tracks[0].path, p ("/music/a.wav"));
        EXPECT_EQ (tracks[1].title, "missing file");
        EXPECT_EQ (library->indexOfTrack (p ("/music/A.wav")), 0);
        EXPECT_EQ (library->indexOfTrack ("c:/MUSIC/a.WAV"), 0);
        return;
    }
    ASSERT_EQ (tracks.size(), 3u);
    EXPECT_EQ (tracks[0].title, "first");
    EXPECT_EQ (tracks[1].path, p ("/music/A.wav"));
    EXPECT_EQ (tracks[2].title, "missing file");
    EXPECT_EQ (library->indexOfTrack (p ("/music/a.wav")), 0);
    EXPECT_EQ (library->indexOfTrack (p ("/music/A.wav")), 1);
    EXPECT_EQ (library->indexOfTrack (p ("/music/A.WAV")), -1);
}

TEST_F (LibraryFileTest, MissingAttributesLoadAsDefaults)
{
    writeLibrary (R"(<track path="/music/a.wav"/>)");
    auto library = load();

    ASSERT_EQ (library->getTracks().size(), 1u);
    const auto& t = library->getTracks()[0];
    EXPECT_EQ (t.title, "");
    EXPECT_EQ (t.artist, "");
    EXPECT_EQ (t.album, "");
    EXPECT_EQ (t.duration, 0.0);
    EXPECT_FALSE (t.favorite);
    EXPECT_EQ (t.recent, 0);
    EXPECT_TRUE (t.members.isEmpty());
    EXPECT_TRUE (library->getCurrentPath().isEmpty());
}

TEST_F (LibraryFileTest, ReadsFieldForms)
{
    struct Case
    {
        const char* favorite;
        bool expected;
    };
    const Case cases[] = {{"1", true},  {"true", true}, {"True", true}, {"yes", true}, {"Y", true},
                          {"0", false}, {"no", false},  {"", false},    {"2", false},  {"false", false}};

    juce::String body;
    for (int i = 0; i < (int)std::size (cases); ++i)
        body << "<track path=\"/m/" << i << ".wav\" favorite=\"" << cases[i].favorite << "\"/>\n";

    body
        << R"(<track path="/m/x.wav" duration="183.25" recent="1767225600123"><member name="B"/><member name="A"/><member name="Missing"/></track>)";
    writeLibrary (body);
    auto library = load();

    ASSERT_EQ (library->getTracks().size(), std::size (cases) + 1);
    for (int i = 0; i < (int)std::size (cases); ++i)
        EXPECT_EQ (library->getTracks()[(size_t)i].favorite, cases[i].expected) << cases[i].favorite;

    const auto& t = library->getTracks().back();
    EXPECT_EQ (t.duration, 183.25);
    EXPECT_EQ (t.recent, (juce::int64)1767225600123LL);
    EXPECT_EQ (t.members, juce::StringArray ({"B", "A", "Missing"}));
}

TEST_F (LibraryFileTest, PlaylistsAreUniqueByExactName)
{
    writeLibrary (
        R"(<playlist name="Rock"/><playlist name="rock"/><playlist name="Rock"/><playlist name=""/><playlist/>)");
    auto library = load();
    EXPECT_EQ (library->playlists, juce::StringArray ({"Rock", "rock", ""}));
}

TEST_F (LibraryFileTest, WritesTheDocumentedLayout)
{
    player.position = 12.5;
    auto library = player.makeLibrary (file);
    library->playlists.add ("Ensayo");
    library->playlists.add ("Jazz & \"Blues\"");

    LibraryTrack a;
    a.path = p (utf8 ("/music/Canción.flac"));
    a.title = utf8 ("Título <1>");
    a.artist = utf8 ("Peña");
    a.album = utf8 ("Álbum");
    a.duration = 200.0;
    a.favorite = true;
    a.recent = 1767225600123LL;
    a.members = {"Jazz & \"Blues\"", "Ensayo"};
    library->appendTrack (a);

    LibraryTrack b;
    b.path = p ("/music/b.wav");
    b.duration = 0.1;
    library->appendTrack (b);
    library->saveLibrary();

    // The framework's writer: declaration, CRLF, two-space indent, attributes wrapped
    // past column 60, characters beyond ASCII as numeric references.
    const char* expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "\r\n"
                           "<library current=\"\" position=\"12.5\">\r\n"
                           "  <playlist name=\"Ensayo\"/>\r\n"
                           "  <playlist name=\"Jazz &amp; &quot;Blues&quot;\"/>\r\n"
                           "  <track path=\"/music/Canci&#243;n.flac\" title=\"T&#237;tulo &lt;1&gt;\"\r\n"
                           "         artist=\"Pe&#241;a\" album=\"&#193;lbum\" duration=\"200.0\" favorite=\"1\"\r\n"
                           "         recent=\"1767225600123\">\r\n"
                           "    <member name=\"Jazz &amp; &quot;Blues&quot;\"/>\r\n"
                           "    <member name=\"Ensayo\"/>\r\n"
                           "  </track>\r\n"
                           "  <track path=\"/music/b.wav\" title=\"\" artist=\"\" album=\"\" duration=\"0.1\"\r\n"
                           "         favorite=\"0\" recent=\"0\"/>\r\n"
                           "</library>\r\n";

    EXPECT_EQ (file.loadFileAsString(), platformXml (utf8 (expected)));
}

TEST_F (LibraryFileTest, SavingWithoutCurrentSongStillWritesPosition)
{
    player.position = 0.0;
    auto library = player.makeLibrary (file);
    library->saveLibrary();

    auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasAttribute ("current"));
    EXPECT_EQ (root->getStringAttribute ("current"), "");
    EXPECT_EQ (root->getStringAttribute ("position"), "0.0");
    EXPECT_EQ (root->getNumChildElements(), 0);
}

TEST_F (LibraryFileTest, MakingANewSongCurrentAppendsIt)
{
    player.length = 42.5;
    auto library = player.makeLibrary (file);
    juce::String refreshedWith = "-";
    library->onListChanged = [&] (const juce::String& p) { refreshedWith = p; };

    const juce::File song (p ("/music/My Song.final.mp3"));
    const auto before = juce::Time::currentTimeMillis();
    library->setCurrentTrack (song, true);
    const auto after = juce::Time::currentTimeMillis();

    ASSERT_EQ (library->getTracks().size(), 1u);
    const auto& t = library->getTracks()[0];
    EXPECT_EQ (t.path, song.getFullPathName());
    EXPECT_EQ (t.title, "My Song.final");
    EXPECT_EQ (t.artist, "");
    EXPECT_EQ (t.album, "");
    EXPECT_EQ (t.duration, 42.5);
    EXPECT_FALSE (t.favorite);
    EXPECT_GE (t.recent, before);
    EXPECT_LE (t.recent, after);
    EXPECT_EQ (library->getCurrentPath(), song.getFullPathName());
    EXPECT_EQ (refreshedWith, song.getFullPathName());

    auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("current"), song.getFullPathName());
}

TEST_F (LibraryFileTest, MakingAKnownSongCurrentChangesOnlyItsStamp)
{
    writeLibrary (
        R"(<track path="/music/a.wav" title="Mine" artist="Me" album="Demo" duration="10.5" favorite="1" recent="5"><member name="P"/></track>)");
    auto library = load();
    player.length = 99.0;

    // On Windows a spelling in other case names the same song, which keeps its own.
    library->setCurrentTrack (juce::File (windowsPaths ? "C:\\MUSIC\\A.WAV" : "/music/a.wav"), false);

    ASSERT_EQ (library->getTracks().size(), 1u);
    EXPECT_EQ (library->getCurrentPath(), p ("/music/a.wav"));
    const auto& t = library->getTracks()[0];
    EXPECT_EQ (t.title, "Mine");
    EXPECT_EQ (t.artist, "Me");
    EXPECT_EQ (t.album, "Demo");
    EXPECT_EQ (t.duration, 10.5);
    EXPECT_TRUE (t.favorite);
    EXPECT_EQ (t.members, juce::StringArray ({"P"}));
    EXPECT_GT (t.recent, 5);
}

TEST_F (LibraryFileTest, ReloadsTheRememberedSongWithoutSaving)
{
    struct Case
    {
        const char* current;
        bool loadSucceeds;
        bool expectLoad;
        bool expectCurrent;
    };
    const Case cases[] = {{"/music/a.wav", true, true, true},
                          {"/music/new.ogg", true, true, true},
                          {"/music/a.wav", false, true, false},
                          {"a.wav", true, false, false},
                          {"", true, false, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current);
        player = {};
        player.loadSucceeds = c.loadSucceeds;
        writeLibrary (R"(<track path="/music/a.wav" title="A"/>)",
                      juce::String ("current=\"") + c.current + "\" position=\"31.75\"");
        const auto original = file.loadFileAsString();

        auto library = load();

        EXPECT_EQ (player.loaded.size(), c.expectLoad ? 1 : 0);
        EXPECT_EQ (library->getCurrentPath(), c.expectCurrent ? p (c.current) : juce::String());
        EXPECT_EQ (player.seeks, c.expectCurrent ? juce::Array<double> (31.75) : juce::Array<double>());

        const auto index = library->indexOfTrack (p (c.current));
        if (c.expectCurrent)
        {
            EXPECT_GT (library->getTracks()[(size_t)index].recent, 0);
        }
        else if (index >= 0)
        {
            EXPECT_EQ (library->getTracks()[(size_t)index].recent, 0);
        }

        EXPECT_EQ (file.loadFileAsString(), original); // loading never saves
        library.reset();
    }
}

TEST_F (LibraryFileTest, DamagedFileIsKeptAsBackup)
{
    const auto damaged = platformXml ("<?xml version=\"1.0\"?>\n<library><track path=\"/music/a.wav\" title=\"A\"");
    ASSERT_TRUE (file.replaceWithText (damaged, false, false, nullptr));

    auto library = load();
    EXPECT_TRUE (library->getTracks().empty());

    const auto backup = temp / "music-library.xml.bak";
    ASSERT_TRUE (backup.existsAsFile());
    EXPECT_EQ (backup.loadFileAsString(), damaged);

    library->saveLibrary();
    EXPECT_NE (juce::parseXML (file), nullptr);
    EXPECT_EQ (backup.loadFileAsString(), damaged);
}

TEST_F (LibraryFileTest, OddFilesLoadWhatIsThereAndNeverCrash)
{
    struct Case
    {
        const char* text;
        size_t songs;
        bool backedUp;
    };
    const Case cases[] = {
        {"", 0, false},
        {"\x01\x02\xff\xfe garbage", 0, true},
        {"<library><track path=\"/a\"", 0, true},
        {"<library></other>", 0, false}, // the framework does not match end tags
        {"<other><track path=\"/a\"/><track path=\"/b\"><member/></track></other>", 2, false},
        {"<library><track path=\"/a\" duration=\"abc\" recent=\"-12x\" favorite=\"\"/></library>", 1, false},
        {"<library><!-- note --><track path=\"/a&amp;b\"/><![CDATA[x]]></library>", 1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto backup = temp / "music-library.xml.bak";
        backup.deleteFile();
        ASSERT_TRUE (file.replaceWithText (platformXml (c.text), false, false, nullptr));

        auto library = load();
        EXPECT_EQ (library->getTracks().size(), c.songs);
        EXPECT_EQ (backup.existsAsFile(), c.backedUp);
    }
}

// Found by fuzzing: the framework's file parser ran past the end of a file that stops
// inside a multi-byte UTF-8 sequence (seen under AddressSanitizer).
TEST_F (LibraryFileTest, FileEndingInsideAMultiByteSequenceIsReadSafely)
{
    struct Case
    {
        const char* bytes;
        size_t length;
        size_t songs;
    };
    static const char fuzzed[] = "<library><tr<tr\237\234\224\350p\000ath=\"/a\303\" title=\377";
    static const auto trailing = platformXml ("<library><track path=\"/a\"/></library>").toStdString() + "\xf0";
    const Case cases[] = {
        { fuzzed, sizeof (fuzzed) - 1, 0 },
        { trailing.c_str(), trailing.size(), 1 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes, c.length));
        auto library = load();
        EXPECT_EQ (library->getTracks().size(), c.songs);
    }
}

// Found by fuzzing: "nan" read as a duration reached the framework's decimal writer at the
// next save, which converts it to an int (undefined behaviour).
TEST_F (LibraryFileTest, DurationThatIsNotANumberReadsAsZeroAndSavesCleanly)
{
    writeLibrary (R"(<track path="/m/a.wav" duration="nan"/><track path="/m/b.wav" duration="-inf"/>)");
    auto library = load();
    ASSERT_EQ (library->getTracks().size(), 2u);
    EXPECT_EQ (library->getTracks()[0].duration, 0.0);
    EXPECT_EQ (library->getTracks()[1].duration, 0.0);
    library->saveLibrary();
    EXPECT_NE (juce::parseXML (file), nullptr);
}

TEST_F (LibraryFileTest, MissingFileGivesEmptyLibraryWithoutBackup)
{
    auto library = load();
    EXPECT_TRUE (library->getTracks().empty());
    EXPECT_FALSE ((temp / "music-library.xml.bak").exists());
}

TEST_F (LibraryFileTest, SaveReplacesTheFileWholeAndLeavesNoTemporary)
{
    writeLibrary (R"(<track path="/music/a.wav" title="A"/><track path="/music/b.wav" title="B"/>)");

    auto library = load();
    library->removeTrack (0);
    library->saveLibrary();

    auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumChildElements(), 1);
    // Only the library itself is left: the temporary it was written through is gone.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST_F (LibraryFileTest, WriteFailureIsIgnoredAndKeepsTheLibrary)
{
    const auto blocker = temp / "not-a-folder";
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    auto library = player.makeLibrary (blocker.getChildFile ("music-library.xml"));
    library->setCurrentTrack (juce::File (p ("/music/a.wav")), true);

    EXPECT_EQ (library->getTracks().size(), 1u);
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST_F (LibraryFileTest, RemovingSongsKeepsLookupsInStep)
{
    auto library = player.makeLibrary (file);
    for (auto name : {"a", "b", "c", "d"})
    {
        LibraryTrack t;
        t.path = p (juce::String ("/m/") + name);
        EXPECT_GE (library->appendTrack (t), 0);
        EXPECT_EQ (library->appendTrack (t), -1);
    }

    library->setCurrentTrack (juce::File (p ("/m/b")), false);
    library->selectedPath = p ("/m/b");
    library->removeTrack (1);

    EXPECT_EQ (library->getCurrentPath(), "");
    EXPECT_EQ (library->selectedPath, "");
    EXPECT_EQ (library->indexOfTrack (p ("/m/b")), -1);
    EXPECT_EQ (library->indexOfTrack (p ("/m/c")), 1);
    EXPECT_EQ (library->indexOfTrack (p ("/m/d")), 2);
}

TEST_F (LibraryFileTest, DefaultsToTheDataFolder)
{
    {
        testsupport::ScopedAppDataFolder data (temp.get());
        auto library = player.makeLibrary ({});
        EXPECT_EQ (library->getLibraryFile(), temp / "music-library.xml");
        library->loadLibrary();
    }
    EXPECT_TRUE (file.existsAsFile()); // the destructor saves
}

TEST_F (LibraryFileTest, DestructionSavesTheLastPositionButNeverOverAnUnreadFile)
{
    writeLibrary (R"(<track path="/music/a.wav" title="A"/>)", "current=\"/music/a.wav\" position=\"1.0\"");
    const auto original = file.loadFileAsString();
    player.makeLibrary (file).reset(); // never loaded: the file is not its to overwrite
    EXPECT_EQ (file.loadFileAsString(), original);

    {
        auto library = load();
        player.position = 97.25;
    }
    auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("current"), p ("/music/a.wav"));
    EXPECT_EQ (root->getStringAttribute ("position"), "97.25");
    EXPECT_EQ (root->getNumChildElements(), 1);
}
} // namespace
