#include "FakePlayer.h"
#include "SongFixtures.h"
#include "support/MessagePump.h"

#include "library/LibraryIndexer.h"

#include "support/TestSongs.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
using songfixtures::TempFolder;
using songfixtures::writeSong;
using songfixtures::writeTags;

juce::String indexingUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const LibraryTrack* findTrack (const std::vector<LibraryTrack>& tracks, const juce::File& file)
{
    for (const auto& t : tracks)
        if (t.path == file.getFullPathName())
            return &t;
    return nullptr;
}

//==============================================================================
// Tags the file, indexes it alone and checks every field of the one song found.
void checkTagsAndLength (const juce::File& file, const juce::String& format, double seconds)
{
    ASSERT_TRUE (writeTags (file, indexingUtf8 ("Título ") + format, indexingUtf8 ("Peña"), indexingUtf8 ("Álbum del año")));

    const auto tracks = libraryindex::indexFiles ({file});
    ASSERT_EQ (tracks.size(), 1u);
    const auto& t = tracks[0];
    EXPECT_EQ (t.path, file.getFullPathName());
    EXPECT_EQ (t.title, indexingUtf8 ("Título ") + format);
    EXPECT_EQ (t.artist, indexingUtf8 ("Peña"));
    EXPECT_EQ (t.album, indexingUtf8 ("Álbum del año"));
    const auto expectedLength = format == "mp3" ? songfixtures::mp3Seconds (seconds) : seconds;
    // An encoder adds up to a few frames of delay and padding.
    EXPECT_NEAR (t.duration, expectedLength, format == "lame" ? 0.1 : 0.03);
    EXPECT_FALSE (t.favorite);
    EXPECT_EQ (t.recent, 0);
    EXPECT_TRUE (t.members.isEmpty());
}

TEST (LibraryIndexer, ReadsTagsAndLengthFromEveryFormat)
{
    TempFolder temp;

    struct Case
    {
        const char* format;
        const char* name;
        double seconds;
    };
    const Case cases[] = {{"wav", "Canción Ñandú.wav", 0.75},
                          {"flac", "Fuego (en vivo).flac", 0.5},
                          {"ogg", "Ritmo.ogg", 1.25},
                          {"mp3", "Pista ünica.mp3", 0.6}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        const auto file = temp / indexingUtf8 (c.name);
        ASSERT_TRUE (writeSong (file, c.format, c.seconds));
        checkTagsAndLength (file, c.format, c.seconds);
    }

    // A real encoder's MP3 (an Xing header, bit reservoir, padding) where lame is installed.
    const auto encoded = temp / indexingUtf8 ("Codificada ñ.mp3");
    if (songfixtures::writeLameMp3 (encoded, 1.5))
        checkTagsAndLength (encoded, "lame", 1.5);
    else
        std::cout << "lame not installed: no encoded MP3 checked\n";

    // Ogg Opus, as song folders ship their stems, where opus-tools is installed.
    const auto opus = temp / indexingUtf8 ("Voz ñ.opus");
    if (songfixtures::writeOpus (opus, 1.25))
        checkTagsAndLength (opus, "opus", 1.25);
    else
        std::cout << "opusenc not installed: no Opus checked\n";
}

TEST (LibraryIndexer, TitleFallsBackToTheFileName)
{
    TempFolder temp;

    struct Case
    {
        const char* name;
        const char* format;
        const char* tagTitle; // nullptr: no tags written at all
        const char* expectedTitle;
    };
    const Case cases[] = {
        {"Untagged Song.wav", "wav", nullptr, "Untagged Song"},
        {"LOUD.MP3", "mp3", nullptr, "LOUD"},
        {"Spaces.flac", "flac", "   ", "Spaces"},
        {"Tabs.Ogg", "ogg", " \t ", "Tabs"},
        {"Padded.wav", "wav", "  Kept As Is ", "  Kept As Is "},
        {"Upper.WAV", "wav", "Shouting", "Shouting"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / c.name;
        ASSERT_TRUE (writeSong (file, c.format));
        if (c.tagTitle != nullptr)
        {
            ASSERT_TRUE (writeTags (file, c.tagTitle, {}, {}));
        }

        const auto tracks = libraryindex::indexFiles ({file});
        ASSERT_EQ (tracks.size(), 1u);
        EXPECT_EQ (tracks[0].title, c.expectedTitle);
        EXPECT_EQ (tracks[0].artist, "");
        EXPECT_EQ (tracks[0].album, "");
    }
}

// A reader whose metadata map stands in for a format that fills the generic keys.
struct MetadataOnlyReader : juce::AudioFormatReader
{
    explicit MetadataOnlyReader (const juce::StringPairArray& values) : juce::AudioFormatReader (nullptr, "test")
    {
        sampleRate = 48000.0;
        lengthInSamples = 96000;
        numChannels = 1;
        metadataValues = values;
    }

    bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
};

TEST (LibraryIndexer, TagsWinOverReaderMetadataWhichWinsOverTheName)
{
    juce::StringPairArray values;
    values.set ("TITLE", "Reader title"); // the map's keys ignore case
    values.set ("Artist", "Reader artist");
    values.set ("album", "Reader album");
    MetadataOnlyReader reader (values);
    const juce::File file ("/music/name.flac");

    auto fromReader = libraryindex::makeTrack (file, reader, {});
    EXPECT_EQ (fromReader.title, "Reader title");
    EXPECT_EQ (fromReader.artist, "Reader artist");
    EXPECT_EQ (fromReader.album, "Reader album");
    EXPECT_DOUBLE_EQ (fromReader.duration, 2.0);

    auto fromTags = libraryindex::makeTrack (file, reader, {"Tag title", "Tag artist", "Tag album"});
    EXPECT_EQ (fromTags.title, "Tag title");
    EXPECT_EQ (fromTags.artist, "Tag artist");
    EXPECT_EQ (fromTags.album, "Tag album");

    juce::StringPairArray blank;
    blank.set ("title", "  ");
    MetadataOnlyReader blankReader (blank);
    EXPECT_EQ (libraryindex::makeTrack (file, blankReader, {" ", {}, {}}).title, "name");
}

TEST (LibraryIndexer, SkipsWhatIsNotASong)
{
    TempFolder temp;
    const auto good = temp / "good.wav";
    ASSERT_TRUE (writeSong (good, "wav"));
    ASSERT_TRUE ((temp / "notes.txt").replaceWithText ("not audio"));
    ASSERT_TRUE ((temp / "fake.mp3").replaceWithText ("not audio either"));
    ASSERT_TRUE ((temp / "fake.flac").replaceWithText ("nor this"));
    ASSERT_TRUE (good.copyFileTo (temp / "song.aiff")); // audio, but not an imported extension
    ASSERT_TRUE (writeSong (temp / "empty.wav", "wav", 0.0));

    // Progress counts the files with a song extension, the failures among them included.
    libraryindex::Progress progress;
    const auto tracks = libraryindex::indexFiles ({temp.get()}, &progress);
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (tracks[0].path, good.getFullPathName());
    EXPECT_EQ (progress.found.load(), 4);
    EXPECT_EQ (progress.read.load(), 4);

    EXPECT_TRUE (libraryindex::indexFiles ({temp / "missing.wav"}).empty());
}

#if ! JUCE_WINDOWS
// A FIFO under a song's name never blocks the scan in its open (the scan's worker would
// hold up the exit for ever).
TEST (LibraryIndexer, AFifoNamedAsASongIsSkippedWithoutBlocking)
{
    TempFolder temp;
    ASSERT_TRUE (writeSong (temp / "good.wav", "wav"));
    const auto pipe = temp / "pipe.wav";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto tracks = libraryindex::indexFiles ({ temp.get() });
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (tracks[0].path, (temp / "good.wav").getFullPathName());
}
#endif

TEST (LibraryIndexer, ExpandsFoldersRecursivelyWithHiddenFilesAndLinks)
{
    TempFolder temp;
    const auto root = temp / "music";
    ASSERT_TRUE (writeSong (root.getChildFile ("a/b/deep.wav"), "wav"));
    ASSERT_TRUE (writeSong (root.getChildFile (".hidden.flac"), "flac"));
    ASSERT_TRUE (writeSong (temp / "elsewhere/linked.ogg", "ogg"));
    const auto single = temp / "single.wav";
    ASSERT_TRUE (writeSong (single, "wav"));

#if JUCE_LINUX || JUCE_MAC
    ASSERT_TRUE ((temp / "elsewhere").createSymbolicLink (root.getChildFile ("link"), true));
    // A link back up the tree must not make the scan run forever.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("a/loop"), true));
#endif

    const auto tracks = libraryindex::indexFiles ({single, root});
    EXPECT_EQ (tracks.front().path, single.getFullPathName());

    juce::StringArray names;
    for (const auto& t : tracks)
        names.addIfNotAlreadyThere (juce::File (t.path).getFileName());
    names.sort (false);

#if JUCE_LINUX || JUCE_MAC
    EXPECT_EQ (names, juce::StringArray ({".hidden.flac", "deep.wav", "linked.ogg", "single.wav"}));
#else
    EXPECT_EQ (names, juce::StringArray ({".hidden.flac", "deep.wav", "single.wav"}));
#endif
}

//==============================================================================
class LibraryImportTest : public ::testing::Test
{
protected:
    TempFolder temp;
    juce::File libraryFile = temp / "music-library.xml";
    FakePlayer player;
    std::unique_ptr<LibraryModel> library;
    juce::StringArray statuses;
    juce::Array<bool> indexingChanges;
    int refreshes = 0;

    void SetUp() override { library = makeLibrary(); }

    std::unique_ptr<LibraryModel> makeLibrary()
    {
        auto model = player.makeLibrary (libraryFile);
        model->onStatusChanged = [this] (const juce::String& s) { statuses.add (s); };
        model->onIndexingChanged = [this] (bool on) { indexingChanges.add (on); };
        model->onListChanged = [this] (const juce::String&) { ++refreshes; };
        model->loadLibrary();
        return model;
    }

    void waitForIndexing()
    {
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return !library->isIndexing(); }));
    }

    juce::File song (const juce::String& name, const char* format = "wav")
    {
        const auto file = temp / name;
        EXPECT_TRUE (writeSong (file, format));
        return file;
    }
};

TEST_F (LibraryImportTest, ThreadIndexesOnlyNewSongsAndLeavesKnownOnesAlone)
{
    const auto folder = temp / "import";
    const auto known = song ("import/known.wav");
    const auto fresh = song ("import/fresh.flac", "flac");
    ASSERT_TRUE (writeTags (fresh, "Fresh", "Band", "First"));

    LibraryTrack mine;
    mine.path = known.getFullPathName();
    mine.title = "My own title";
    mine.duration = 123.0;
    mine.favorite = true;
    mine.recent = 77;
    mine.members = {"Ensayo"};
    library->appendTrack (mine);

    library->startIndexing ({folder});
    EXPECT_TRUE (library->isIndexing());
    EXPECT_EQ (library->getStatus(), "Indexando...");
    waitForIndexing();

    EXPECT_EQ (library->getStatus(), "1 canciones nuevas");
    EXPECT_EQ (statuses, juce::StringArray ({"Indexando...", "1 canciones nuevas"}));
    EXPECT_EQ (indexingChanges, juce::Array<bool> (true, false));
    EXPECT_EQ (refreshes, 1);

    const auto& tracks = library->getTracks();
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[0].title, "My own title");
    EXPECT_EQ (tracks[0].duration, 123.0);
    EXPECT_TRUE (tracks[0].favorite);
    EXPECT_EQ (tracks[0].recent, 77);
    EXPECT_EQ (tracks[0].members, juce::StringArray ({"Ensayo"}));
    EXPECT_EQ (tracks[1].path, fresh.getFullPathName());
    EXPECT_EQ (tracks[1].title, "Fresh");

    auto saved = juce::parseXML (libraryFile);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getNumChildElements(), 2);
}

TEST_F (LibraryImportTest, ThreadReportsNothingNewAndStillSaves)
{
    const auto known = song ("known.ogg", "ogg");
    ASSERT_TRUE ((temp / "readme.txt").replaceWithText ("text"));
    LibraryTrack mine;
    mine.path = known.getFullPathName();
    library->appendTrack (mine);

    const juce::Array<juce::File> imports[] = {{known}, {temp / "readme.txt"}, {known, known}};

    for (const auto& items : imports)
    {
        libraryFile.deleteFile();
        library->startIndexing (items);
        waitForIndexing();

        EXPECT_EQ (library->getStatus(), "Sin canciones nuevas");
        EXPECT_EQ (library->getTracks().size(), 1u);
        EXPECT_TRUE (libraryFile.existsAsFile());
    }
}

TEST_F (LibraryImportTest, ThreadAddsAPathFoundTwiceOnce)
{
    const auto a = song ("a.wav");
    library->startIndexing ({a, temp.get(), a});
    waitForIndexing();

    EXPECT_EQ (library->getStatus(), "1 canciones nuevas");
    EXPECT_EQ (library->getTracks().size(), 1u);
}

TEST_F (LibraryImportTest, ThreadRefusesADropWhileIndexing)
{
    const auto first = temp / "first";
    for (int i = 0; i < 40; ++i)
        song ("first/song" + juce::String (i) + ".flac", "flac");
    const auto late = song ("late/late.wav");

    library->addDroppedFiles ({first.getFullPathName()});
    ASSERT_TRUE (library->isIndexing());

    library->addDroppedFiles ({late.getParentDirectory().getFullPathName()});
    EXPECT_EQ (library->getStatus(), "Indexacion en curso");
    waitForIndexing();
    testsupport::pumpMessages (50);

    EXPECT_EQ (library->getIndexingProgress(), std::make_pair (40, 40)); // the refused drop counted nothing
    EXPECT_EQ (library->getStatus(), "40 canciones nuevas");
    EXPECT_EQ (library->getTracks().size(), 40u);
    EXPECT_EQ (library->indexOfTrack (late.getFullPathName()), -1);
}

TEST_F (LibraryImportTest, ThreadDropKeepsAbsolutePathsOnly)
{
    library->addDroppedFiles ({"relative.wav", "folder/song.mp3", ""});
    EXPECT_FALSE (library->isIndexing());
    EXPECT_TRUE (statuses.isEmpty());

    const auto a = song ("a.wav");
    const auto text = temp / "a.txt";
    ASSERT_TRUE (text.replaceWithText ("text"));
    library->addDroppedFiles ({"relative.wav", text.getFullPathName(), a.getFullPathName()});
    ASSERT_TRUE (library->isIndexing());
    waitForIndexing();
    EXPECT_EQ (library->getStatus(), "1 canciones nuevas");
}

TEST_F (LibraryImportTest, ThreadClosingDuringAScanStopsItAndKeepsTheFileAsItWas)
{
    for (int i = 0; i < 150; ++i)
        song ("big/song" + juce::String (i) + ".ogg", "ogg");

    LibraryTrack mine;
    mine.path = "/music/kept.wav";
    library->appendTrack (mine);
    library->saveLibrary();
    juce::MemoryBlock before;
    ASSERT_TRUE (libraryFile.loadFileAsData (before));

    library->startIndexing ({temp / "big"});
    library.reset(); // stops the scan at its next file, then saves what it had

    testsupport::pumpMessages (100); // a result message, had one been posted, would find no library

    juce::MemoryBlock after;
    ASSERT_TRUE (libraryFile.loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST (LibraryIndexer, AStopRequestEndsTheJobAtTheNextFileWithNothing)
{
    testsongs::TempFolder temp;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (testsongs::writeSong (temp.file ("s" + juce::String (i) + ".wav"), 44100.0, 0.1, 1, testsongs::ramp));

    libraryindex::Progress progress;
    const auto all = libraryindex::indexFiles ({ temp.folder }, &progress);
    EXPECT_EQ (all.size(), 6u);

    libraryindex::Progress stopped;
    const auto none = libraryindex::indexFiles ({ temp.folder }, &stopped, [&] { return stopped.read.load() >= 2; });
    EXPECT_TRUE (none.empty());
    EXPECT_EQ (stopped.read.load(), 2);
    EXPECT_EQ (stopped.found.load(), 6);

    // A stop before anything: not even the folder is walked.
    libraryindex::Progress never;
    EXPECT_TRUE (libraryindex::indexFiles ({ temp.folder }, &never, [] { return true; }).empty());
    EXPECT_EQ (never.found.load(), 0);
}

TEST_F (LibraryImportTest, ThreadImportedSongsSurviveARestartUnchanged)
{
    const auto folder = temp / "Discos";
    struct Case
    {
        const char* name;
        const char* format;
        const char* title;
        const char* artist;
        const char* album;
    };
    const Case cases[] = {{"01 Intro.wav", "wav", "Intro", "Los Tambores", "Primer disco"},
                          {"02 Fiesta.flac", "flac", "Fiesta & baile", "Los Tambores", "Primer disco"},
                          {"03 Noche.ogg", "ogg", "Noche <larga>", "Otra Banda", "Segundo \"disco\""},
                          {"04 Canción.mp3", "mp3", "Canción final", "Peña", "Álbum"}};

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (indexingUtf8 (c.name));
        ASSERT_TRUE (writeSong (file, c.format, 1.0));
        ASSERT_TRUE (writeTags (file, indexingUtf8 (c.title), indexingUtf8 (c.artist), indexingUtf8 (c.album)));
    }

    // An encoder-made MP3 as well, where lame is installed.
    const auto encoded = folder.getChildFile ("Extra/05 Encoded.mp3");
    const bool haveEncoded = songfixtures::writeLameMp3 (encoded, 1.0);
    if (haveEncoded)
    {
        ASSERT_TRUE (writeTags (encoded, "Encoded", "Lame", "Real MP3"));
    }

    player.position = 3.5;
    library->startIndexing ({folder});
    EXPECT_TRUE (library->isIndexing()); // the scan runs in the background
    waitForIndexing();
    const size_t expectedCount = haveEncoded ? 5 : 4;
    ASSERT_EQ (library->getStatus(), juce::String ((int)expectedCount) + " canciones nuevas");

    if (haveEncoded)
    {
        const auto* t = findTrack (library->getTracks(), encoded);
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->title, "Encoded");
        EXPECT_EQ (t->artist, "Lame");
        EXPECT_EQ (t->album, "Real MP3");
        EXPECT_NEAR (t->duration, 1.0, 0.1);
    }

    for (const auto& c : cases)
    {
        const auto* t = findTrack (library->getTracks(), folder.getChildFile (indexingUtf8 (c.name)));
        ASSERT_NE (t, nullptr) << c.name;
        EXPECT_EQ (t->title, indexingUtf8 (c.title));
        EXPECT_EQ (t->artist, indexingUtf8 (c.artist));
        EXPECT_EQ (t->album, indexingUtf8 (c.album));
        EXPECT_NEAR (t->duration, juce::String (c.format) == "mp3" ? songfixtures::mp3Seconds (1.0) : 1.0, 0.03);
    }

    library->playlists.add ("Ensayo");
    library->addMember (2, "Ensayo");
    library->setFavorite (1, true);
    library->saveLibrary();
    const auto first = libraryFile.loadFileAsString();

    library.reset();
    library = makeLibrary();
    library->saveLibrary();

    EXPECT_EQ (library->getTracks().size(), expectedCount);
    EXPECT_EQ (libraryFile.loadFileAsString(), first);
}
} // namespace

TEST (LibraryIndexer, ASongFolderIsOneSongTitledByItsSongIni)
{
    TempFolder temp;
    const auto songs = temp / "canciones";
    const auto folder = songs.getChildFile ("Grupo - Tema");
    ASSERT_TRUE (writeSong (folder.getChildFile ("song.ogg"), "ogg", 1.0));
    ASSERT_TRUE (writeSong (folder.getChildFile ("drums_1.wav"), "wav", 2.0));
    ASSERT_TRUE (writeSong (folder.getChildFile ("guitar.flac"), "flac", 1.5));
    folder.getChildFile ("song.ini").replaceWithText (indexingUtf8 ("[song]\r\nname = Tema ñ\r\nartist = Grupo\r\nalbum = Disco\r\n"));
    folder.getChildFile ("notes.chart").replaceWithText ("[Song]\n{\n}\n");
    // A folder with a chart but no audio is no song; a loose song beside the folders stays one.
    songs.getChildFile ("Sin audio").createDirectory();
    songs.getChildFile ("Sin audio/notes.mid").replaceWithText ("MThd");
    ASSERT_TRUE (writeSong (songs.getChildFile ("suelta.wav"), "wav", 0.5));

    auto tracks = libraryindex::indexFiles ({ songs });
    ASSERT_EQ (tracks.size(), 2u);
    const auto songIni = folder.getChildFile ("song.ini").getFullPathName();
    const auto& song = tracks[0].path == songIni ? tracks[0] : tracks[1];
    const auto& loose = tracks[0].path == songIni ? tracks[1] : tracks[0];
    EXPECT_EQ (song.path, songIni);
    EXPECT_EQ (song.title, indexingUtf8 ("Tema ñ"));
    EXPECT_EQ (song.artist, "Grupo");
    EXPECT_EQ (song.album, "Disco");
    EXPECT_NEAR (song.duration, 2.0, 0.01); // the longest stem
    EXPECT_EQ (loose.title, "suelta");
}
