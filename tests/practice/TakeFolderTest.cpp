// What the takes folder may hold besides takes, and what the disk may do while a take is
// recorded: FIFOs and oversized files named like takes and journals are listed or skipped
// without ever blocking a reader; the list reads a take in one pass that agrees with the
// full read; a journal whose disk fills says so at once and keeps every chunk written whole.

#include "TakeTestSupport.h"

#include "practice/TakeFile.h"
#include "practice/TakeFileAccess.h"
#include "practice/TakeJournal.h"
#include "practice/TakeList.h"
#include "practice/TakeStore.h"
#include "render/TakeRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
using taketest::TempFolder;

#if ! JUCE_WINDOWS
/** While a test runs, opens the FIFOs for writing now and then: a reader blocked in open()
    on one is let go (it then reads nothing) and the watchdog remembers it, so that a
    blocking reader fails the test instead of hanging it. */
class FifoWatchdog
{
public:
    explicit FifoWatchdog (juce::Array<juce::File> fifosToWatch) : fifos (std::move (fifosToWatch))
    {
        thread = std::thread (
            [this]
            {
                // A reader gets this long before it counts as blocked.
                for (int waited = 0; ! done.load(); waited += 20)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                    if (waited < 3000)
                        continue;
                    for (const auto& f : fifos)
                    {
                        // Opens only while a reader waits in open().
                        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                        if (fd >= 0)
                        {
                            released = true;
                            ::close (fd);
                        }
                    }
                }
            });
    }
    ~FifoWatchdog()
    {
        done = true;
        thread.join();
    }
    bool releasedABlockedReader() const { return released.load(); }

private:
    juce::Array<juce::File> fifos;
    std::atomic<bool> done { false }, released { false };
    std::thread thread;
};

juce::File makeFifo (const juce::File& f)
{
    EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0);
    return f;
}
#endif

juce::File writeTake (const juce::File& target, int hits, std::int64_t step = 12000)
{
    auto info = taketest::sampleInfo();
    TakeFileWriter writer (info, target);
    for (int i = 0; i < hits; ++i)
        writer.add (TakeEvent::midiMessage (info.startFrame + i * step, 0x99, i % 2 == 0 ? 36 : 38, 100));
    EXPECT_TRUE (writer.write (info.startFrame + hits * step));
    return target;
}

/** The journal's bytes in memory, refusing what goes past capacity (a disk that fills). */
class FillingSink : public TakeJournalSink
{
public:
    FillingSink (juce::MemoryBlock& bytesToUse, size_t capacityBytes, bool failSyncToo)
        : bytes (bytesToUse), capacity (capacityBytes), failSync (failSyncToo)
    {
    }

    bool append (const void* data, size_t n) override
    {
        const auto fits = std::min (n, capacity - std::min (capacity, bytes.getSize()));
        full = full || fits < n;
        if (failSync)
        {
            // The system takes the bytes; the flush finds no room for them.
            bytes.append (data, n);
            return true;
        }
        // A full disk takes what fits, then refuses.
        bytes.append (data, fits);
        return ! full;
    }
    bool sync() override { return ! (failSync && full); }
    bool truncate (juce::int64 size) override
    {
        bytes.setSize ((size_t) size);
        return true;
    }
    bool noSpace() const override { return full; }

private:
    juce::MemoryBlock& bytes;
    size_t capacity;
    bool failSync;
    bool full = false;
};
} // namespace

#if ! JUCE_WINDOWS
TEST (TakeFolder, fifosNamedLikeTakesAndJournalsAreNeverOpened)
{
    TempFolder tmp;
    writeTake (tmp.file ("real.mid"), 20);
    const auto pipeTake = makeFifo (tmp.file ("pipe.mid"));
    const auto pipeJournal = makeFifo (tmp.file ("pipe.tkj"));
    FifoWatchdog watchdog ({ pipeTake, pipeJournal });

    const auto list = takelist::scan (tmp.folder);
    ASSERT_EQ (list.size(), 2u);
    for (const auto& t : list)
    {
        if (t.file == pipeTake)
        {
            EXPECT_TRUE (t.damaged);
            EXPECT_EQ (t.damage, juce::String::fromUTF8 (takelist::notRegularText));
        }
        else
        {
            EXPECT_FALSE (t.damaged);
            EXPECT_EQ (t.hits, 20);
        }
    }
    EXPECT_FALSE (readTakeFile (pipeTake).has_value());

    EXPECT_TRUE (takestore::journalsIn (tmp.folder).empty()) << "a FIFO is no journal";
    const auto converted = takestore::convertJournal (pipeJournal);
    EXPECT_FALSE (converted.ok);
    EXPECT_TRUE (converted.notAJournal);
    EXPECT_TRUE (pipeJournal.exists()) << "left as it is";

    TakeRenderJob job;
    job.take = pipeTake;
    job.out = tmp.file ("out.wav");
    TakeRenderReport report;
    EXPECT_TRUE (takerender::render (job, report).isNotEmpty());

    EXPECT_FALSE (watchdog.releasedABlockedReader()) << "a reader blocked in open() on a FIFO";
}
#endif

TEST (TakeFolder, aTakeOrJournalLargerThanTheProgramWritesIsListedUnread)
{
    TempFolder tmp;
    // Sparse: no disk space, the size the checks see.
    const auto big = tmp.file ("big.mid");
    {
        juce::FileOutputStream out (big);
        out.write ("MThd", 4);
        out.setPosition (takefiles::maxTakeBytes + 10);
        out.writeByte (0);
    }
    const auto bigJournal = tmp.file ("big.tkj");
    {
        juce::FileOutputStream out (bigJournal);
        out.write ("TKJ1", 4);
        out.setPosition (takefiles::maxJournalBytes + 10);
        out.writeByte (0);
    }
    const auto list = takelist::scan (tmp.folder);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_TRUE (list[0].damaged);
    EXPECT_EQ (list[0].damage, juce::String::fromUTF8 (takelist::tooLargeText));
    EXPECT_FALSE (readTakeFile (big).has_value());

    const auto converted = takestore::convertJournal (bigJournal);
    EXPECT_FALSE (converted.ok);
    EXPECT_TRUE (bigJournal.existsAsFile()) << "kept for a version that reads it";
}

TEST (TakeFolder, theListsOnePassAgreesWithTheFullReadOnTakesAndDamagedFiles)
{
    // Takes as the program writes them, then cut, flipped, padded and re-headed: the one
    // pass over the file must find what the full read finds, or refuse it as it does.
    TempFolder tmp;
    auto info = taketest::sampleInfo();
    const auto takeFile = tmp.file ("a.mid");
    {
        TakeFileWriter writer (info, takeFile);
        juce::Random random (7);
        std::int64_t frame = info.startFrame;
        for (int i = 0; i < 400; ++i)
        {
            frame += 2000 + random.nextInt (9000);
            if (i % 50 == 10)
                writer.add (TakeEvent::metronomeBeat (frame, i % 4, 4, 90.0f + (float) (i % 7), true));
            writer.add (TakeEvent::midiMessage (frame, 0x99, 36 + random.nextInt (12), 1 + random.nextInt (126)));
            if (i % 9 == 0)
                writer.add (TakeEvent::midiMessage (frame + 5, 0xb9, 4, random.nextInt (128)));
        }
        ASSERT_TRUE (writer.write (frame + 48000));
    }
    juce::MemoryBlock good;
    ASSERT_TRUE (takeFile.loadFileAsData (good));

    // A foreign file: running status, sysex, SMPTE time, a text that is no take's.
    juce::MemoryBlock foreign;
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::textMetaEvent (1, "hola"), 0);
        track.addEvent (juce::MidiMessage::createSysExMessage ("\x01\x02\x03", 3), 10);
        for (int i = 0; i < 50; ++i)
            track.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 5, (juce::uint8) (i % 3 == 0 ? 0 : 90)), i * 37.0);
        juce::MidiFile midi;
        midi.addTrack (track);
        // 25 frames a second, 40 ticks a frame (0xe728); the framework's own setter shifts a
        // negative value, which the sanitizer refuses.
        midi.setTicksPerQuarterNote ((short) 0xe728);
        juce::MemoryOutputStream out (foreign, false);
        midi.writeTo (out);
    }

    std::vector<juce::MemoryBlock> cases { good, foreign };
    juce::Random random (11);
    for (int n = 0; n < 1500; ++n)
    {
        auto m = n % 2 == 0 ? good : foreign;
        auto* bytes = static_cast<std::uint8_t*> (m.getData());
        switch (n % 5)
        {
        case 0:
            m.setSize ((size_t) random.nextInt ((int) m.getSize()));
            break; // cut
        case 1:
        case 2:
            for (int k = 0; k < 1 + random.nextInt (6); ++k) // flipped bytes, more of them in the head
            {
                const int at = random.nextInt (k % 2 == 0 ? std::min<int> (64, (int) m.getSize()) : (int) m.getSize());
                bytes[at] = (std::uint8_t) random.nextInt (256);
            }
            break;
        case 3:
            m.append ("\0\x90", 2);
            break; // bytes after the last track
        default:
        {
            juce::MemoryBlock riff ("RIFF\0\0\0\0RMIDdata\0\0\0\0", 20);
            riff.append (m.getData(), m.getSize());
            m = riff;
            break;
        }
        }
        cases.push_back (m);
    }

    int takes = 0, refused = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        juce::MemoryInputStream a (cases[i], false), b (cases[i], false);
        const auto full = readTakeFile (a);
        const auto summary = summariseTakeFile (b);
        ASSERT_EQ (full.has_value(), summary.has_value()) << "case " << i;
        if (! full)
        {
            ++refused;
            continue;
        }
        int hits = 0;
        for (const auto& msg : full->performance.messages)
            hits += msg.message.isNoteOn() ? 1 : 0;
        EXPECT_EQ (summary->hits, hits) << "case " << i;
        juce::MidiFile midi;
        juce::MemoryInputStream c (cases[i], false);
        ASSERT_TRUE (midi.readFrom (c, false));
        juce::int64 events = 0;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            events += midi.getTrack (t)->getNumEvents();
        EXPECT_EQ (summary->events, events) << "case " << i;
        EXPECT_EQ (summary->isTake, full->isTake) << "case " << i;
        EXPECT_EQ (summary->info.toText(), full->info.toText()) << "case " << i;
        EXPECT_NEAR (summary->lengthSeconds, full->lengthSeconds, 1.0e-9 * std::max (1.0, full->lengthSeconds))
            << "case " << i;
        takes += full->isTake ? 1 : 0;
    }
    EXPECT_GT (takes, 100);
    EXPECT_GT (refused, 100);
}

TEST (TakeFolder, theListReadsAnUnchangedTakeOnceAndScoresOnlyTakesOfSensibleSize)
{
    TempFolder tmp;
    const auto small = writeTake (tmp.file ("small.mid"), 40);
    const auto huge = writeTake (tmp.file ("huge.mid"), takelist::maxScoredHits + 10, 600);

    auto list = takelist::scan (tmp.folder);
    ASSERT_EQ (list.size(), 2u);
    const auto& hugeEntry = list[0].file == huge ? list[0] : list[1];
    const auto& smallEntry = list[0].file == huge ? list[1] : list[0];
    EXPECT_EQ (hugeEntry.hits, takelist::maxScoredHits + 10);
    EXPECT_FALSE (hugeEntry.timing.has_value()) << "too many hits to score for the list";
    EXPECT_TRUE (smallEntry.timing.has_value());

    // Few hits among many other events: not scored either.
    {
        auto info = taketest::sampleInfo();
        TakeFileWriter writer (info, tmp.file ("pedal.mid"));
        for (std::int64_t i = 0; i < takelist::maxScoredEvents; ++i)
            writer.add (TakeEvent::midiMessage (info.startFrame + i * 100, i % 5000 == 0 ? 0x99 : 0xb9,
                                                i % 5000 == 0 ? 36 : 4, i % 5000 == 0 ? 100 : (int) (i % 128)));
        ASSERT_TRUE (writer.write (info.startFrame + takelist::maxScoredEvents * 100));
        const auto pedal = takelist::read (tmp.file ("pedal.mid"));
        EXPECT_EQ (pedal.hits, (int) (takelist::maxScoredEvents / 5000));
        EXPECT_FALSE (pedal.timing.has_value());
        tmp.file ("pedal.mid").deleteFile();
    }

    // An entry the scan already has is taken as it is while its file is unchanged.
    for (auto& t : list)
        t.song = "visto";
    auto again = takelist::scan (tmp.folder, {}, &list);
    ASSERT_EQ (again.size(), 2u);
    EXPECT_EQ (again[0].song, "visto");
    EXPECT_EQ (again[1].song, "visto");

    writeTake (small, 41);
    small.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    again = takelist::scan (tmp.folder, {}, &list);
    for (const auto& t : again)
        EXPECT_EQ (t.song == "visto", t.file == huge) << t.name;

    // A scan asked to stop stops.
    const std::atomic<bool> cancel { true };
    EXPECT_TRUE (takelist::scan (tmp.folder, {}, nullptr, &cancel).empty());
}

TEST (TakeJournal, aWriteThatFailsIsReportedAtOnceAndTheJournalKeepsEveryWholeChunk)
{
    struct Case
    {
        const char* name;
        size_t capacity;
        bool failSync;
    };
    // The header and a few chunks fit; the disk then fills in the middle of a chunk (the
    // write refuses), or takes the bytes and fails at the flush.
    const Case cases[] = { { "the write refuses", 6000, false }, { "the flush fails", 6000, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder tmp;
        juce::MemoryBlock bytes;
        TakeJournalWriter writer (tmp.file ("a.tkj"), taketest::sampleInfo(),
                                  std::make_unique<FillingSink> (bytes, c.capacity, c.failSync));
        ASSERT_TRUE (writer.ok());

        // 100 events a batch, each batch taken alone, until the disk is full.
        std::int64_t pushed = 0;
        for (int batch = 0; batch < 200 && writer.ok(); ++batch)
        {
            for (int i = 0; i < 100; ++i, ++pushed)
                ASSERT_TRUE (writer.push (TakeEvent::midiMessage (1000 + pushed * 100, 0x99, 36, 100)));
            // Without finish(): the failure shows while the take still runs.
            for (int spins = 0; spins < 5000 && writer.ok() && writer.writtenEvents() + writer.lostEvents() < pushed;
                 ++spins)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_EQ (writer.failure(), TakeJournalWriter::Failure::diskFull);
        const auto written = writer.writtenEvents();
        EXPECT_GT (written, 0);

        // Events after the failure are counted, never written.
        for (int i = 0; i < 30; ++i, ++pushed)
            writer.push (TakeEvent::midiMessage (1000 + pushed * 100, 0x99, 38, 100));
        writer.finish();
        EXPECT_EQ (writer.writtenEvents() + writer.lostEvents(), pushed);

        // The journal holds exactly the events written, with no damage after them.
        juce::MemoryInputStream in (bytes, false);
        TakeInfo info;
        std::int64_t next = 0;
        const auto read = takejournal::read (in, info,
                                             [&] (const TakeEvent& e)
                                             {
                                                 EXPECT_EQ (e.frame, 1000 + next * 100);
                                                 ++next;
                                             });
        EXPECT_TRUE (read.headerOk);
        EXPECT_EQ (read.damagedBytes, 0);
        EXPECT_EQ (read.events, written);
    }
}

TEST (TakeFolder, aTakeBeingWrittenIsNotListedAndItsScratchIsClearedAfterACrash)
{
    // The list is read while a journal becomes a take: the writer's scratch files are no takes.
    TempFolder tmp;
    auto info = taketest::sampleInfo();
    {
        TakeFileWriter writer (info, tmp.file ("nueva.mid"));
        for (int i = 0; i < 2000; ++i)
            writer.add (TakeEvent::midiMessage (info.startFrame + i * 48000, 0x99, 36, 100));
        EXPECT_TRUE (takelist::scan (tmp.folder).empty());
        ASSERT_TRUE (writer.write (info.startFrame + 2000 * 48000));
    }
    EXPECT_EQ (takelist::scan (tmp.folder).size(), 1u);
    EXPECT_EQ (tmp.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);

    // What a kill in the middle leaves goes at the next start; takes and journals stay.
    tmp.file (".nueva-1f2e3d.part").replaceWithText ("a half-written take");
    tmp.file ("otra.tkj").replaceWithText ("x");
    takestore::removeScratchFiles (tmp.folder);
    EXPECT_FALSE (tmp.file (".nueva-1f2e3d.part").exists());
    EXPECT_TRUE (tmp.file ("nueva.mid").existsAsFile());
    EXPECT_TRUE (tmp.file ("otra.tkj").existsAsFile());
}
