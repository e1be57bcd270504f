// Files of the data folder are read only when they are regular files within a limit: a
// FIFO in the data folder froze the window at start (the open never returned), and a
// device such as /dev/zero would never end a read.

#include "core/RegularFileRead.h"
#include "core/SettingsFile.h"
#include "practice/PracticeHistory.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
struct RegularReadFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-regular-read-" + juce::Uuid().toString());
    RegularReadFolder() { folder.createDirectory(); }
    ~RegularReadFolder() { folder.deleteRecursively(); }
};
} // namespace

TEST (RegularFileRead, ReadsRegularFilesWithinTheLimitAndRefusesEverythingElse)
{
    using settings::FileRefusal;
    RegularReadFolder t;
    const auto small = t.folder.getChildFile ("small.xml");
    ASSERT_TRUE (small.replaceWithText ("12345678"));
    const auto empty = t.folder.getChildFile ("empty.xml");
    ASSERT_TRUE (empty.create());

    struct Case
    {
        juce::File file;
        juce::int64 maxBytes;
        FileRefusal refusal;
        juce::int64 size;
    };
    std::vector<Case> cases = {
        { small, 8, FileRefusal::none, 8 },
        { small, 7, FileRefusal::tooLarge, 0 },
        { empty, 8, FileRefusal::none, 0 },
        { t.folder.getChildFile ("missing.xml"), 8, FileRefusal::missing, 0 },
        { t.folder.getChildFile ("missing/inside.xml"), 8, FileRefusal::missing, 0 },
        { t.folder, 8, FileRefusal::notRegular, 0 },
        { {}, 8, FileRefusal::missing, 0 },
    };
#if ! JUCE_WINDOWS
    const auto fifo = t.folder.getChildFile ("fifo.xml");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = t.folder.getChildFile ("link.xml");
    ASSERT_TRUE (small.createSymbolicLink (link, true));
    const auto fifoLink = t.folder.getChildFile ("fifo-link.xml");
    ASSERT_TRUE (fifo.createSymbolicLink (fifoLink, true));
    cases.push_back ({ fifo, 8, FileRefusal::notRegular, 0 });
    cases.push_back ({ fifoLink, 8, FileRefusal::notRegular, 0 });
    cases.push_back ({ juce::File ("/dev/zero"), 8, FileRefusal::notRegular, 0 });
    cases.push_back ({ link, 8, FileRefusal::none, 8 });
#endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        const auto read = settings::readRegularFile (c.file, c.maxBytes);
        EXPECT_EQ (read.refusal, c.refusal);
        EXPECT_EQ ((juce::int64) read.bytes.getSize(), c.size);
    }
    EXPECT_EQ (settings::loadText (small, 8), "12345678");
    EXPECT_EQ (settings::loadText (small, 7), "");
}

#if ! JUCE_WINDOWS
// The history and a copy kept of a damaged file meet a FIFO without blocking: the history
// reads as damaged, and its ".bak" is the FIFO moved there (a copy would open it).
TEST (RegularFileRead, HistoryThatIsAFifoReadsAsDamagedAndIsMovedAside)
{
    RegularReadFolder t;
    const auto history = t.folder.getChildFile ("practice-history.json");
    ASSERT_EQ (::mkfifo (history.getFullPathName().toRawUTF8(), 0600), 0);

    const auto read = practice::readHistory (history);
    EXPECT_TRUE (read.damaged);
    EXPECT_TRUE (read.history.entries.empty());

    ASSERT_TRUE (settings::keepBackupCopy (history));
    EXPECT_FALSE (history.exists());
    EXPECT_FALSE (settings::isRegularFile (settings::backupFileFor (history)));
    EXPECT_TRUE (settings::backupFileFor (history).exists());
}
#endif
