#include "practice/TakeNames.h"
#include "practice/TakeJournal.h"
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
