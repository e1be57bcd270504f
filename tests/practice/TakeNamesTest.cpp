#include "practice/TakeJournal.h"
#include "practice/TakeNames.h"
#include "TakeTestSupport.h"

#include <gtest/gtest.h>

TEST (TakeNames, titlesBecomeSafeFileNames)
{
    const juce::String longTitle = juce::String::repeatedString (juce::String::fromUTF8 ("á"), 300);
    struct Case
    {
        juce::String title, expected;
    };
    const std::vector<Case> cases {
        { juce::String::fromUTF8 ("Canción de prueba"), juce::String::fromUTF8 ("Canción de prueba") },
        { "AC/DC - Back", "AC DC - Back" },
        { "../../etc/passwd", "etc passwd" },
        { "..", "" },
        { "a\tb\nc\x01" "d", "a b c d" },
        { " .hidden. ", "hidden" },
        { "x:y*z?\"<>|", "x y z" },
        { "dos..puntos", "dos.puntos" },
        { longTitle, juce::String::repeatedString (juce::String::fromUTF8 ("á"), takenames::longestName) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title.toStdString());
        EXPECT_EQ (takenames::safeName (c.title), c.expected);
    }

    const juce::Time t (2026, 0, 5, 7, 8, 9);
    EXPECT_EQ (takenames::takeStem (t, juce::String::fromUTF8 ("Mi canción")), juce::String::fromUTF8 ("2026-01-05 07-08-09 Mi canción"));
    EXPECT_EQ (takenames::takeStem (t, ""), "2026-01-05 07-08-09 Sin cancion");
    EXPECT_EQ (takenames::takeStem (t, "/.."), "2026-01-05 07-08-09 Sin cancion");
}

TEST (TakeNames, twoTakesInOneSecondGetDistinctNames)
{
    taketest::TempFolder tmp;
    const juce::String stem = "2026-01-05 07-08-09 Sin cancion";
    EXPECT_EQ (takenames::uniqueStem (tmp.folder, stem), stem);
    tmp.file (stem + ".mid").create();
    EXPECT_EQ (takenames::uniqueStem (tmp.folder, stem), stem + " (2)");
    tmp.file (stem + " (2)" + takejournal::extension).create();
    EXPECT_EQ (takenames::uniqueStem (tmp.folder, stem), stem + " (3)");
}

#include "practice/TakeFile.h"
#include "practice/TakeList.h"

TEST (TakeList, newestFirstWithLengthsSongsAndDamagedFilesListed)
{
    taketest::TempFolder tmp;
    auto write = [&] (const juce::String& stem, juce::Time when, const juce::String& title, double seconds)
    {
        auto info = taketest::sampleInfo();
        info.startTime = when;
        info.songTitle = title;
        info.fileStart = 0.0;
        TakeFileWriter w (info, tmp.file (stem + ".mid"));
        w.add (TakeEvent::midiMessage (info.startFrame + 100, 0x99, 36, 90));
        EXPECT_TRUE (w.write (info.startFrame + (std::int64_t) (seconds * info.sampleRate)));
    };
    write ("old", juce::Time (2026, 0, 1, 10, 0, 0), "Primera", 65.0);
    write ("new", juce::Time (2026, 5, 1, 10, 0, 0), "", 3725.0);
    tmp.file ("broken.mid").replaceWithText ("not midi at all");
    tmp.file ("broken.mid").setLastModificationTime (juce::Time (2025, 0, 1, 0, 0, 0));

    const auto list = takelist::scan (tmp.folder);
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].name, "new");
    EXPECT_EQ (list[0].song, "Sin cancion");
    EXPECT_EQ (takelist::lengthText (list[0].lengthSeconds), "1:02:05");
    EXPECT_EQ (list[0].hits, 1);
    EXPECT_EQ (list[1].name, "old");
    EXPECT_EQ (list[1].song, "Primera");
    EXPECT_EQ (takelist::lengthText (list[1].lengthSeconds), "1:05");
    EXPECT_EQ (list[2].name, "broken"); // dated by the file's own time
    EXPECT_TRUE (list[2].damaged);
    EXPECT_FALSE (list[0].damaged);

    juce::File renamed;
    EXPECT_TRUE (takelist::rename (list[1].file, "../Mi toma/buena", &renamed));
    EXPECT_EQ (renamed.getFileName(), "Mi toma buena.mid");
    EXPECT_EQ (renamed.getParentDirectory(), tmp.folder);
    EXPECT_FALSE (takelist::rename (renamed, "new")) << "taken";
    EXPECT_FALSE (takelist::rename (renamed, "/..")) << "nothing left";
    EXPECT_TRUE (takelist::remove (renamed));
    EXPECT_EQ (takelist::scan (tmp.folder).size(), 2u);
}
