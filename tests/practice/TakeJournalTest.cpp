/*
 * Exercises the journal a take is recorded into and its conversion to a MIDI file.
 * TakeJournalWriter queues pushed events and writes them to disk in chunks in the background, and
 * takejournal::read() hands them back one by one with a result on the header and the damage. The
 * tests read a journal while it is still being written, damage copies of a finished one, and pass
 * whole journals to takestore::convertJournal(). Since writing is asynchronous, they either poll,
 * wait on writtenEvents() or call finish() before relying on the file.
 */
#include "TakeTestSupport.h"

#include "practice/TakeFile.h"
#include "practice/TakeJournal.h"
#include "practice/TakeStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using taketest::TempFolder;

// Opens the file afresh and collects from an empty list, so each call gives the whole journal as
// it is now. The info and result are handed back through the references.
std::vector<TakeEvent> readAll (const juce::File& f, TakeInfo& info, takejournal::ReadResult& result)
{
    std::vector<TakeEvent> events;
    juce::FileInputStream in (f);
    result = takejournal::read (in, info, [&] (const TakeEvent& e) { events.push_back (e); });
    return events;
}

// Frames rise by 100 per event, so order, gaps and repeats show. Velocity runs from 1 to 127 and
// is never 0, which would make the note-on count as a note-off: event 127 has note 127 and
// velocity 1.
TakeEvent hitAt (std::int64_t i) { return TakeEvent::midiMessage (1000 + i * 100, 0x99, (int) (i % 128), 1 + (int) (i % 127)); }

/** A journal of n events written in chunks of chunkEvents, closed. */
juce::File writeJournal (const juce::File& f, int n, int chunkEvents)
{
    TakeJournalWriter writer (f, taketest::sampleInfo());
    for (int i = 0; i < n; ++i)
    {
        // push() returns false when it can't take the event, so it is tried again until it is
        // accepted; otherwise the journal would miss events.
        while (! writer.push (hitAt (i)))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // Waiting until everything so far is written keeps events of the next batch out of this
        // one's chunk. The damage test's byte offsets depend on that.
        if ((i + 1) % chunkEvents == 0) // let the writer take this chunk alone
            while (writer.writtenEvents() < i + 1)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // finish() comes before ok() so that the check covers the last writes too.
    writer.finish();
    EXPECT_TRUE (writer.ok());
    return f;
}
} // namespace

TEST (TakeJournal, eventsReachTheDiskWithinASecondAndComeBackInOrder)
{
    TempFolder tmp;
    const auto f = tmp.file ("a.tkj");
    TakeJournalWriter writer (f, taketest::sampleInfo());
    ASSERT_TRUE (writer.ok());
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE (writer.push (hitAt (i)));
    auto beat = TakeEvent::metronomeBeat (5000000, 2, 3, 97.5f, true);
    writer.push (beat);

    // Without finish(): a reader sees everything once the writer's flush has run.
    std::vector<TakeEvent> seen;
    TakeInfo info;
    takejournal::ReadResult result;
    // The clock starts after the last push. The loop gives up after 5 s, so a writer that never
    // flushes fails the size check below instead of hanging the test.
    const auto t0 = std::chrono::steady_clock::now();
    while (seen.size() < 10001 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds (5))
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        seen = readAll (f, info, result);
    }
    const auto waited = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ (seen.size(), 10001u);
    EXPECT_LT (waited, 1.0);
    EXPECT_TRUE (result.headerOk);
    EXPECT_EQ (result.damagedBytes, 0);
    EXPECT_EQ (info.toText(), taketest::sampleInfo().toText());
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (seen[(size_t) i].frame, hitAt (i).frame);
    EXPECT_EQ (seen.back().kind, TakeEvent::Kind::beat);
    // 97.5 has an exact float value, so it can be compared without a tolerance.
    EXPECT_EQ (seen.back().bpm, 97.5f);
    EXPECT_EQ (seen.back().a, 2);
    EXPECT_EQ (seen.back().b, 3);
}

TEST (TakeJournal, aDamagedJournalGivesBackEveryGoodChunk)
{
    TempFolder tmp;
    const int perChunk = 100, chunks = 5;
    const auto f = writeJournal (tmp.file ("clean.tkj"), perChunk * chunks, perChunk);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (f.loadFileAsData (bytes));
    // The header's size varies with its text, so it is worked out from the end: a chunk takes 16
    // bytes per event and 12 more, here 1612, and whatever five of them leave is the header.
    const auto headerBytes = (size_t) bytes.getSize() - (size_t) chunks * (8 + perChunk * 16 + 4);
    const size_t chunkBytes = 8 + perChunk * 16 + 4;

    struct Case
    {
        const char* name;
        // Changes a copy of the journal's bytes in memory, so no case sees another's damage.
        std::function<void (juce::MemoryBlock&)> damage;
        // Damage costs the whole chunk it falls in but none of the others, so one bad chunk of
        // five leaves 400 events. Without a good header nothing is read, and no damaged bytes are
        // counted either.
        size_t eventsKept;
        bool damaged;
        bool header;
    };
    const std::vector<Case> cases {
        { "intact", [] (juce::MemoryBlock&) {}, 500, false, true },
        { "cut inside the last chunk (power loss while writing)",
          [&] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 100); }, 400, true, true },
        { "a flipped bit in the third chunk",
          [&] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[headerBytes + 2 * chunkBytes + 50] ^= 4; }, 400,
          true, true },
        { "zeros over the second chunk's start",
          [&] (juce::MemoryBlock& b) { std::memset (static_cast<char*> (b.getData()) + headerBytes + chunkBytes, 0, 12); },
          400, true, true },
        { "garbage appended", [&] (juce::MemoryBlock& b) { b.append ("TKC1\x05\x00\x00\x00garbage", 15); }, 500, true,
          true },
        { "the header's text damaged", [&] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[12] ^= 1; }, 0, false,
          false },
        { "empty", [&] (juce::MemoryBlock& b) { b.setSize (0); }, 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto copy = bytes;
        c.damage (copy);
        const auto g = tmp.file ("damaged.tkj");
        // JUCE deletes the target when given zero bytes, so in the empty case the reader meets a
        // missing file.
        g.replaceWithData (copy.getData(), copy.getSize());
        TakeInfo info;
        takejournal::ReadResult result;
        const auto events = readAll (g, info, result);
        EXPECT_EQ (result.headerOk, c.header);
        EXPECT_EQ (events.size(), c.eventsKept);
        EXPECT_EQ (result.damagedBytes > 0, c.damaged);
        // Strictly rising frames rule out repeated or reordered events while allowing the gap of a
        // lost chunk: without the third, frame 20900 is followed by 31000. Starting at 1 also
        // suits an empty list.
        for (size_t i = 1; i < events.size(); ++i)
            ASSERT_LT (events[i - 1].frame, events[i].frame);
    }
}

TEST (TakeStore, journalsBecomeTakesAndDamagedOnesAreKeptAside)
{
    TempFolder tmp;
    const auto clean = writeJournal (tmp.file (juce::String::fromUTF8 ("2026-12-25 10-00-00 Canción.tkj")), 300, 100);
    const auto damaged = writeJournal (tmp.file ("2026-12-25 10-05-00 Sin cancion.tkj"), 300, 100);
    {
        juce::MemoryBlock b;
        damaged.loadFileAsData (b);
        // The last 30 bytes belong to the third chunk, so only the first two, 200 events, can be
        // recovered.
        b.setSize (b.getSize() - 30);
        damaged.replaceWithData (b.getData(), b.getSize());
    }
    const auto junk = tmp.file ("junk.tkj");
    junk.replaceWithText ("not a journal");

    const auto journals = takestore::journalsIn (tmp.folder);
    // The junk file is listed as well; only the conversion finds out that it is no journal.
    ASSERT_EQ (journals.size(), 3u);

    const auto a = takestore::convertJournal (clean);
    EXPECT_TRUE (a.ok);
    EXPECT_FALSE (a.damaged);
    EXPECT_EQ (a.take.getFileName(), juce::String::fromUTF8 ("2026-12-25 10-00-00 Canción.mid"));
    // The journal goes once its take is made, which also frees its name for the second recovery
    // below.
    EXPECT_FALSE (clean.exists());
    const auto takeA = readTakeFile (a.take);
    ASSERT_TRUE (takeA.has_value());
    int ons = 0;
    for (const auto& m : takeA->performance.messages)
        ons += m.message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (ons, 300);

    const auto b = takestore::convertJournal (damaged);
    EXPECT_TRUE (b.ok);
    EXPECT_TRUE (b.damaged);
    EXPECT_EQ (b.events, 200);
    EXPECT_FALSE (damaged.exists());
    // A damaged journal still gives a take, but its file is kept under the longer name instead of
    // being deleted.
    EXPECT_TRUE (tmp.file (damaged.getFileName() + takestore::damagedSuffix).existsAsFile());

    const auto c = takestore::convertJournal (junk);
    EXPECT_FALSE (c.ok);
    EXPECT_TRUE (c.notAJournal);
    EXPECT_TRUE (tmp.file (junk.getFileName() + takestore::damagedSuffix).existsAsFile());

    // A second recovery of the same name does not overwrite the first take.
    const auto again = writeJournal (tmp.file (juce::String::fromUTF8 ("2026-12-25 10-00-00 Canción.tkj")), 10, 10);
    // The first take still has the plain name, so this one gets a number.
    const auto d = takestore::convertJournal (again);
    EXPECT_TRUE (d.ok);
    EXPECT_EQ (d.take.getFileName(), juce::String::fromUTF8 ("2026-12-25 10-00-00 Canción (2).mid"));
}

TEST (TakeStore, aPlaceThatCannotBeWrittenKeepsTheJournalAndReportsIt)
{
    TempFolder tmp;
    // A folder that cannot be made (its parent is a file) fails for every user, root too.
    const auto blocker = tmp.file ("file");
    blocker.replaceWithText ("x");
    TakeJournalWriter writer (blocker.getChildFile ("new.tkj"), taketest::sampleInfo());
    EXPECT_FALSE (writer.ok());
    // finish() must also return for a writer that never opened its file.
    writer.finish();

    TakeFileWriter take (taketest::sampleInfo(), blocker.getChildFile ("x.mid"));
    take.add (hitAt (1));
    EXPECT_FALSE (take.write (100000));

#if JUCE_WINDOWS
    GTEST_SKIP() << "Windows ignores the read-only mark of a folder when files are made in it";
#else
    // Root isn't held back by permission bits, so the conversion would succeed. The checks above
    // have already run by then.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
#endif
    const auto journal = writeJournal (tmp.file ("ro.tkj"), 50, 50);
    // The journal is written before the folder is locked. On POSIX systems a read-only folder
    // refuses new, renamed and deleted entries, so no take can be made in it.
    tmp.folder.setReadOnly (true, false);
    const auto result = takestore::convertJournal (journal);
    // Unlocked before the checks, so the folder can be cleared whatever they find.
    tmp.folder.setReadOnly (false, false);
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (journal.existsAsFile());
}
