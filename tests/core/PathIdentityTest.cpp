#include "core/PathIdentity.h"

#include <gtest/gtest.h>

// Both rules are checked on every platform; the program uses its own platform's.
TEST (PathIdentity, WindowsIgnoresCaseAndSlashKindPosixComparesExactly)
{
    using pathidentity::Rules;
    struct Case
    {
        const char* a;
        const char* b;
        bool sameOnWindows, sameElsewhere;
    };
    const Case cases[] = {
        { "C:\\Music\\Prueba mp3.mp3", "c:\\USERS\\..\\Music\\Prueba mp3.mp3", false, false }, // no resolving of ..
        { "C:\\users\\root\\Music\\Prueba mp3.mp3", "c:\\USERS\\ROOT\\music\\prueba MP3.mp3", true, false },
        { "C:\\Música\\Canción.flac", "c:/MÚSICA/CANCIÓN.FLAC", true, false },
        { "/music/a.wav", "/music/a.wav", true, true },
        { "/music/a.wav", "/music/A.wav", true, false },
        { "/music/a.wav", "/music/b.wav", false, false },
        { "", "", true, true },
    };
    for (const auto& c : cases)
    {
        const auto a = juce::String::fromUTF8 (c.a), b = juce::String::fromUTF8 (c.b);
        SCOPED_TRACE (a + " | " + b);
        EXPECT_EQ (pathidentity::same (a, b, Rules::windows), c.sameOnWindows);
        EXPECT_EQ (pathidentity::key (a, Rules::windows) == pathidentity::key (b, Rules::windows), c.sameOnWindows);
        EXPECT_EQ (pathidentity::same (a, b, Rules::exact), c.sameElsewhere);
        EXPECT_EQ (pathidentity::key (a, Rules::exact), a);
    }
}
