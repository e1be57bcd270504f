// A long take's way to the disk: the recorder journals hours of playing and the journal
// becomes the take file. Time per recorded hour; the memory stays flat whatever the
// length (compare the peak resident size of the 1 h and 4 h cases with /usr/bin/time -v
// and --benchmark_filter).

#include "practice/TakeFile.h"
#include "practice/TakeList.h"
#include "practice/TakeRecorder.h"
#include "practice/TakeStore.h"

#include <benchmark/benchmark.h>

#include <map>
#include <thread>

namespace
{
/** Time per hour is mostly the pauses that let the journal thread take its queue (0.3 s
    per 16384 events); the conversion is the rest. range(0): hours of 12 hits a second (hi-hat eighths at 180 bpm with kick and snare),
    with the pedal moving and the metronome's beats. */
void TakeJournalAndFile (benchmark::State& state)
{
    const auto hours = state.range (0);
    const double rate = 48000.0;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tiskalon-take-bench-" + juce::Uuid().toString());
    for (auto _ : state)
    {
        TakeRecorder recorder (folder);
        TakeInfo info;
        info.startTime = juce::Time::getCurrentTime();
        recorder.start (info);
        const auto hits = (std::int64_t) hours * 3600 * 12;
        EngineEvent e;
        for (std::int64_t i = 0; i < hits; ++i)
        {
            e = {};
            e.kind = EngineEvent::Kind::hit;
            e.frame = i * 4000;
            e.piece = 2;
            e.note = i % 4 == 0 ? 36 : 42;
            e.velocity = 60 + (int) (i % 60);
            e.channel = 10;
            recorder.handle (e);
            if (i % 3 == 0)
            {
                e.kind = EngineEvent::Kind::pedal;
                e.value = (int) (i % 128);
                recorder.handle (e);
            }
            // The journal thread takes its queue every 250 ms; a real take pushes some 15
            // events in that time, here 16384 events come at once and then it gets its turn.
            if (i % 12288 == 12287)
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
        }
        const auto stopped = recorder.stop (hits * 4000);
        const auto converted = takestore::convertJournal (stopped.journal);
        if (! stopped.journalOk || ! converted.ok)
            state.SkipWithError ("the take was not written");
        converted.take.deleteFile();
    }
    folder.deleteRecursively();
    state.counters["hours"] = (double) hours;
    juce::ignoreUnused (rate);
}

/** A take file of range(0) hours of 12 hits a second, in memory. */
const juce::MemoryBlock& takeOfHours (std::int64_t hours)
{
    static std::map<std::int64_t, juce::MemoryBlock> made;
    auto& block = made[hours];
    if (block.getSize() == 0)
    {
        const auto file = juce::File::createTempFile (".mid");
        TakeInfo info;
        TakeFileWriter writer (info, file);
        const auto hits = hours * 3600 * 12;
        for (std::int64_t i = 0; i < hits; ++i)
            writer.add (TakeEvent::midiMessage (i * 4000, 0x99, i % 4 == 0 ? 36 : 42, 60 + (int) (i % 60)));
        writer.write (hits * 4000);
        file.loadFileAsData (block);
        file.deleteFile();
    }
    return block;
}

/** What the takes list pays per take file: the one pass it reads now (hits, length, text),
    against the full read it did before, on the same bytes. */
void TakeListSummary (benchmark::State& state)
{
    const auto& bytes = takeOfHours (state.range (0));
    for (auto _ : state)
    {
        juce::MemoryInputStream in (bytes, false);
        benchmark::DoNotOptimize (summariseTakeFile (in));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}

void TakeListFullRead (benchmark::State& state)
{
    const auto& bytes = takeOfHours (state.range (0));
    for (auto _ : state)
    {
        juce::MemoryInputStream in (bytes, false);
        benchmark::DoNotOptimize (readTakeFile (in));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}
} // namespace

BENCHMARK (TakeListSummary)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond);
BENCHMARK (TakeListFullRead)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond);
BENCHMARK (TakeJournalAndFile)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond)->Iterations (1);
