// A long take's way to the disk: the recorder journals hours of playing and the journal
// becomes the take file. Time per recorded hour; the memory stays flat whatever the
// length (compare the peak resident size of the 1 h and 4 h cases with /usr/bin/time -v
// and --benchmark_filter).

#include "practice/TakeRecorder.h"
#include "practice/TakeStore.h"

#include <benchmark/benchmark.h>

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
} // namespace

BENCHMARK (TakeJournalAndFile)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond)->Iterations (1);
