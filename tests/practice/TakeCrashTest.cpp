// kill -9 while a take records: the journal left behind becomes a take holding every event
// sent up to at least one second before the kill. The recording runs in a child process
// (this test binary again, in the child test below), which is killed with SIGKILL.

#include "TakeTestSupport.h"

#include "practice/TakeFile.h"
#include "practice/TakeRecorder.h"
#include "practice/TakeStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr const char* childFolderVariable = "TISKALON_TAKE_CRASH_FOLDER";
constexpr double rate = 48000.0;
} // namespace

// The child: records hits every 5 ms, saying on its output which frame it has just handed over.
TEST (TakeCrashChild, DISABLED_RecordsUntilKilled)
{
    const char* folder = std::getenv (childFolderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "runs only as the child of TakeCrash";
    TakeRecorder recorder { juce::File (folder) };
    auto info = taketest::sampleInfo();
    info.startFrame = 0;
    info.fileStart = 0.0;
    info.songPlaying = false;
    ASSERT_TRUE (recorder.start (info));
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0;; ++i)
    {
        EngineEvent e;
        e.kind = EngineEvent::Kind::hit;
        e.frame = (std::int64_t) ((juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0 * rate);
        e.piece = 6;
        e.note = 38;
        e.velocity = 1 + i % 127;
        e.channel = 10;
        recorder.handle (e);
        std::printf ("sent %lld\n", (long long) e.frame);
        std::fflush (stdout);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

TEST (TakeCrash, KillNineKeepsEverythingUpToASecondBeforeTheKill)
{
    taketest::TempFolder tmp;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
#if JUCE_WINDOWS
    _putenv_s (childFolderVariable, tmp.folder.getFullPathName().toRawUTF8());
#else
    setenv (childFolderVariable, tmp.folder.getFullPathName().toRawUTF8(), 1);
#endif
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--gtest_filter=TakeCrashChild.*", "--gtest_also_run_disabled_tests" },
                              juce::ChildProcess::wantStdOut));
#if JUCE_WINDOWS
    _putenv_s (childFolderVariable, ""); // an empty value removes it there
#else
    unsetenv (childFolderVariable);
#endif

    // Read what the child says for about three seconds, noting when each frame was handed over.
    std::vector<std::pair<double, std::int64_t>> handedOver; // parent's ms, frame
    juce::String pending;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < 3000.0 && child.isRunning())
    {
        char buffer[4096];
        const int n = child.readProcessOutput (buffer, sizeof (buffer));
        if (n <= 0)
            break;
        pending += juce::String::fromUTF8 (buffer, n);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        while (pending.containsChar ('\n'))
        {
            const auto line = pending.upToFirstOccurrenceOf ("\n", false, false);
            pending = pending.fromFirstOccurrenceOf ("\n", false, false);
            if (line.startsWith ("sent "))
                handedOver.push_back ({ now, line.substring (5).getLargeIntValue() });
        }
    }
    const auto killedAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (child.kill()); // SIGKILL: no destructor, no flush
    child.waitForProcessToFinish (5000);
    ASSERT_GT (handedOver.size(), 300u) << "the child did not record";

    // The next start: the journal becomes a take.
    const auto journals = takestore::journalsIn (tmp.folder);
    ASSERT_EQ (journals.size(), 1u);
    const auto converted = takestore::convertJournal (journals[0]);
    ASSERT_TRUE (converted.ok);
    const auto take = readTakeFile (converted.take);
    ASSERT_TRUE (take.has_value());
    std::vector<std::int64_t> kept;
    for (const auto& m : take->performance.messages)
        if (m.message.isNoteOn())
            kept.push_back (m.frame);

    // Every event handed over a second or more before the kill is there, in order.
    size_t mustHave = 0;
    while (mustHave < handedOver.size() && handedOver[mustHave].first <= killedAt - 1000.0)
        ++mustHave;
    ASSERT_GT (mustHave, 100u);
    ASSERT_GE (kept.size(), mustHave);
    for (size_t i = 0; i < mustHave; ++i)
        ASSERT_NEAR ((double) kept[i], (double) handedOver[i].second, 48.0) << i; // within a tick
    RecordProperty ("handed_over", (int) handedOver.size());
    RecordProperty ("kept", (int) kept.size());
    RecordProperty ("lost_ms", juce::String ((double) (handedOver.back().second - (kept.empty() ? 0 : kept.back())) / rate * 1000.0, 1).toStdString());
}
