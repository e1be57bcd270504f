// The takes service without a window, on an engine driven from the test: a journal whose
// disk fills stops the recording by itself and keeps every hit written; FIFOs in the takes
// folder neither hold the list nor the exit; an export holds neither a take just stopped,
// nor a rename or a delete.

#include "../practice/TakeTestSupport.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"

#include "engine/AudioEngine.h"
#include "engine/EngineEventHub.h"
#include "midi/MidiHitRouter.h"
#include "practice/TakeFile.h"
#include "practice/TakeJournal.h"
#include "render/TakeRender.h"
#include "session/TakesService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
/** An engine rendered by the test, a router to play hits into it, and the takes service. */
struct TakesRig
{
    explicit TakesRig (const juce::File& folder)
    {
        midimap::publishMidiMap (defaultMidiMap(), inside.noteMap);
        engine.prepareToRender (48000.0, block);
        TakesService::Hooks hooks;
        hooks.setStatus = [this] (const juce::String& s) { status = s; };
        controller = std::make_unique<TakesService> (control, hub, folder, hooks);
        controller->setExporter (takerender::render);
    }

    /** Renders about ms of audio, playing a hit every hitEvery frames (0: none), and
        delivers what the engine reported, as the page's timer does. */
    void play (int ms, std::int64_t hitEvery)
    {
        const auto blocks = (int) (48.0 * ms / block) + 1;
        for (int b = 0; b < blocks; ++b)
        {
            if (hitEvery > 0)
                for (; nextHit < rendered + block; nextHit += hitEvery)
                {
                    router.route (juce::MidiMessage::noteOn (10, 38, (juce::uint8) (1 + (sent % 127))),
                                  (int) std::max<std::int64_t> (0, nextHit - rendered));
                    ++sent;
                }
            engine.renderBlock (out.getArrayOfWritePointers(), 2, block);
            rendered += block;
            control.drainEvents (hub);
        }
        nextHit = std::max (nextHit, rendered);
    }

    static constexpr int block = 256;
    AudioEngine engine;
    EngineTestAccess inside { engine };
    EngineControl control { engine };
    EngineEventHub hub;
    MidiHitRouter router { inside.noteMap, inside.pedalPosition, inside.hiHatCC4, inside.hitQueue };
    juce::AudioBuffer<float> out { 2, block };
    std::int64_t rendered = 0, nextHit = 0;
    int sent = 0;
    juce::String status;
    std::unique_ptr<TakesService> controller;
};

/** The journal file, refusing bytes past capacity as a full disk does; keeps a copy of
    what it took, so the test knows what reached the disk. */
class FullDiskJournal : public TakeJournalSink
{
public:
    FullDiskJournal (const juce::File& f, size_t capacityBytes, juce::MemoryBlock& copyToUse)
        : file (createJournalFile (f)), capacity (capacityBytes), copy (copyToUse)
    {
    }
    bool append (const void* data, size_t n) override
    {
        const auto fits = std::min (n, capacity - std::min (capacity, copy.getSize()));
        if (fits > 0 && ! file->append (data, fits))
            return false;
        copy.append (data, fits);
        return fits == n;
    }
    bool sync() override { return file->sync(); }
    bool truncate (juce::int64 bytes) override
    {
        copy.setSize ((size_t) bytes);
        return file->truncate (bytes);
    }
    bool noSpace() const override { return copy.getSize() >= capacity; }

private:
    std::unique_ptr<TakeJournalSink> file;
    size_t capacity;
    juce::MemoryBlock& copy;
};

int noteOnsIn (const TakeFileContents& take, std::vector<int>* velocities = nullptr)
{
    int n = 0;
    for (const auto& m : take.performance.messages)
        if (m.message.isNoteOn())
        {
            ++n;
            if (velocities != nullptr)
                velocities->push_back (m.message.getVelocity());
        }
    return n;
}
} // namespace

TEST (TakesService, aFullDiskStopsTheRecordingAtOnceAndTheTakeKeepsEveryHitWritten)
{
    taketest::TempFolder tmp;
    TakesRig rig (tmp.folder);
    auto& c = *rig.controller;
    juce::MemoryBlock onDisk;
    // Room for the header and about 450 hits.
    c.getRecorder().setSinkFactory ([&] (const juce::File& f)
                                    { return std::make_unique<FullDiskJournal> (f, 8000, onDisk); });

    c.toggleRecording();
    ASSERT_TRUE (c.isRecording());
    // 200 hits a second, in real time, until the recording stops by itself (or 20 s).
    for (int step = 0; step < 2000 && c.isRecording(); ++step)
    {
        rig.play (10, 240);
        testsupport::pumpMessages (10);
    }
    ASSERT_FALSE (c.isRecording()) << "still recording onto a full disk";
    EXPECT_TRUE (rig.status.startsWith (TakesService::diskFullText)) << "told at once";
    rig.play (500, 240); // the drummer plays on: none of it is a take

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! c.isConverting(); }));
    EXPECT_TRUE (rig.status.startsWith (juce::String (TakesService::diskFullText) + TakesService::keptUntilText))
        << rig.status;

    // What reached the disk, in order, is the take.
    juce::MemoryInputStream in (onDisk, false);
    TakeInfo info;
    int written = 0;
    takejournal::read (in, info, [&] (const TakeEvent& e) { written += e.isMidi() && e.type() == 0x90 ? 1 : 0; });
    ASSERT_GT (written, 300);
    EXPECT_LT (written, rig.sent);
    ASSERT_EQ (c.getTakes().size(), 1u);
    const auto take = readTakeFile (c.getTakes()[0].file);
    ASSERT_TRUE (take.has_value());
    std::vector<int> velocities;
    EXPECT_EQ (noteOnsIn (*take, &velocities), written);
    for (size_t i = 0; i < velocities.size(); ++i)
        ASSERT_EQ (velocities[i], 1 + (int) (i % 127)) << "hit " << i << " out of order or missing";
    EXPECT_TRUE (tmp.folder.findChildFiles (juce::File::findFiles, false, "*.tkj").isEmpty());
}

#if ! JUCE_WINDOWS
TEST (TakesService, fifosInTheTakesFolderHoldNeitherTheListNorTheExit)
{
    taketest::TempFolder tmp;
    {
        TakeFileWriter writer (taketest::sampleInfo(), tmp.file ("real.mid"));
        writer.add (TakeEvent::midiMessage (taketest::sampleInfo().startFrame, 0x99, 36, 100));
        ASSERT_TRUE (writer.write (taketest::sampleInfo().startFrame + 48000));
    }
    const juce::Array<juce::File> fifos { tmp.file ("pipe.mid"), tmp.file ("pipe.tkj") };
    for (const auto& f : fifos)
        ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0);

    // A reader blocked in open() on a FIFO is let go after a while (it then fails the test).
    std::atomic<bool> done { false }, released { false };
    std::thread watchdog (
        [&]
        {
            for (int waited = 0; ! done.load(); waited += 20)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                if (waited >= 3000)
                    for (const auto& f : fifos)
                        if (const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                        {
                            released = true;
                            ::close (fd);
                        }
            }
        });
    {
        TakesRig rig (tmp.folder);
        rig.controller->recoverJournals();
        EXPECT_TRUE (testsupport::pumpUntil (
            [&] { return rig.controller->getTakes().size() == 2 && ! rig.controller->isConverting(); }, 20000));
        rig.controller->refreshList();
        testsupport::pumpMessages (100);
    } // the service goes: its workers end
    done = true;
    watchdog.join();
    EXPECT_FALSE (released.load()) << "a worker blocked on a FIFO";
}
#endif

/** A long take to export, "larga.mid": minutes of eighth notes. */
bool writeLongTake (const taketest::TempFolder& tmp)
{
    auto info = taketest::sampleInfo();
    info.songPlaying = false;
    info.songPath = {};
    TakeFileWriter writer (info, tmp.file ("larga.mid"));
    for (std::int64_t i = 0; i < 8000; ++i)
        writer.add (TakeEvent::midiMessage (info.startFrame + i * 14400, 0x99, 36 + (int) (i % 3) * 2, 90));
    return writer.write (info.startFrame + 8000 * 14400);
}

TEST (TakesService, anExportHoldsNeitherATakeJustStoppedNorARenameOrADelete)
{
    taketest::TempFolder tmp;
    ASSERT_TRUE (writeLongTake (tmp));
    {
        TakeFileWriter writer (taketest::sampleInfo(), tmp.file ("otra.mid"));
        ASSERT_TRUE (writer.write (taketest::sampleInfo().startFrame + 48000));
    }
    TakesRig rig (tmp.folder);
    auto& c = *rig.controller;
    c.refreshList();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return c.getTakes().size() == 2; }));
    const auto find = [&] (const juce::String& name) -> const TakeEntry*
    {
        for (const auto& t : c.getTakes())
            if (t.name == name)
                return &t;
        return nullptr;
    };
    ASSERT_NE (find ("larga"), nullptr);
    ASSERT_TRUE (c.startExport (*find ("larga"), tmp.file ("larga.wav")));

    // A take recorded and stopped during the export is written and listed while it runs.
    c.toggleRecording();
    rig.play (300, 4800);
    c.toggleRecording();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! c.isConverting(); }));
    EXPECT_TRUE (c.isExporting()) << "the take waited for the export";
    EXPECT_EQ (c.getTakes().size(), 3u);
    EXPECT_TRUE (rig.status.startsWith (TakesService::savedText)) << rig.status;

    // Rename and delete show at once.
    ASSERT_NE (find ("otra"), nullptr);
    ASSERT_TRUE (c.rename (*find ("otra"), "buena"));
    EXPECT_EQ (find ("otra"), nullptr);
    ASSERT_NE (find ("buena"), nullptr);
    ASSERT_TRUE (c.remove (*find ("buena")));
    EXPECT_EQ (find ("buena"), nullptr);
    EXPECT_TRUE (c.isExporting());

    // A later scan agrees.
    c.refreshList();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return c.getTakes().size() == 2 && find ("buena") == nullptr; }));
    c.cancelExport();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! c.isExporting(); }));
    EXPECT_EQ (rig.status, TakesService::exportCancelledText);
}

// Closing the program during an export: the controller goes at once (its wait is bounded),
// the export stops and leaves no half-written file, and the engine can go before the
// export's thread ends (the job holds a copy of the mix, nothing of the engine).
TEST (TakesService, closingDuringAnExportCancelsItAndLeavesNoFile)
{
    taketest::TempFolder tmp;
    ASSERT_TRUE (writeLongTake (tmp));
    const auto out = tmp.file ("larga.wav");
    {
        TakesRig rig (tmp.folder);
        rig.controller->refreshList();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return rig.controller->getTakes().size() == 1; }));
        ASSERT_TRUE (rig.controller->startExport (rig.controller->getTakes().front(), out));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return out.existsAsFile(); })) << "the export did not start writing";
        rig.controller.reset();
    } // and the engine
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! out.exists(); })) << "a cancelled export left its file";
}

TEST (TakesService, aTakeAlongAChartKeepsThePagesScoreAndItsSongStartFromTheSongClock)
{
    taketest::TempFolder tmp;
    TakesRig rig (tmp.folder);
    auto& c = *rig.controller;
    rig.play (20, 0);

    // The song runs at 0.75 from 10 s on from a frame the polled position never saw.
    EngineEventQueue songEvents;
    EngineEvent clock;
    clock.kind = EngineEvent::Kind::songClock;
    clock.frame = rig.rendered - 1000;
    clock.songSeconds = 10.0;
    clock.speed = 0.75;
    ASSERT_TRUE (songEvents.push (clock));
    rig.hub.drain (songEvents);

    TakeInfo::ChartScore score { "/canciones/Grupo - Tema/song.ini", "medium", 12, 11, 1, 0, -1.25, 4.0 + 1.0e-9 };
    int asked = 0;
    c.setChartScoreSource (
        [&]() -> std::optional<TakeInfo::ChartScore>
        {
            ++asked;
            return score;
        });
    c.toggleRecording();
    ASSERT_TRUE (c.isRecording());
    const auto startFrame = c.getRecorder().isRecording() ? rig.control.framesRendered() : 0;
    EXPECT_EQ (asked, 0) << "asked when the take ends, not when it starts";
    rig.play (200, 2400);
    c.toggleRecording();
    EXPECT_EQ (asked, 1);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! c.isConverting() && c.getTakes().size() == 1; }));

    const auto& take = c.getTakes()[0];
    ASSERT_TRUE (take.info.chart.has_value());
    EXPECT_TRUE (*take.info.chart == score);
    EXPECT_TRUE (take.info.songPlaying);
    EXPECT_EQ (take.info.speed, 0.75);
    EXPECT_DOUBLE_EQ (take.info.songStart, 10.0 + (double) (startFrame - clock.frame) / 48000.0 * 0.75);
    EXPECT_TRUE (takelist::timingText (take).startsWith ("Acertadas 11/12"));

    // Without a run, the next take keeps the click's figures only.
    c.setChartScoreSource ([] { return std::optional<TakeInfo::ChartScore>(); });
    c.toggleRecording();
    rig.play (200, 2400);
    c.toggleRecording();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! c.isConverting() && c.getTakes().size() == 2; }));
    int withChart = 0;
    for (const auto& t : c.getTakes())
        withChart += t.info.chart ? 1 : 0;
    EXPECT_EQ (withChart, 1);
}
