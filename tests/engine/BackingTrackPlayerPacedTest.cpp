// What the drummer hears with a song playing: blocks rendered at the device's pace on a thread
// at the audio thread's priority, while the song's decoder is deliberately slow. Every block is
// checked for allocations and locks, and for waiting (the thread gave up the processor inside
// the block: a voluntary context switch); its time against the block's budget is reported.
//
// TISKALON_PACED_SECONDS sets the length (default 24 s); the full check is run by hand with
// TISKALON_PACED_SECONDS=300.

#include <juce_core/system/juce_TargetPlatform.h>

// Not on Windows: a thread's context switches and page faults come from
// getrusage (RUSAGE_THREAD), which it lacks, and the allocation and lock checks
// hook glibc.
#if ! JUCE_WINDOWS

#include "engine/AudioEngine.h"
#include "engine/SongFormats.h"
#include "support/AllocationCounter.h"
#include "support/EngineTestAccess.h"
#include "support/EngineTestSupport.h"
#include "support/TestSongs.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>

namespace
{
#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif
#else
constexpr bool underThreadSanitizer = false;
#endif
constexpr double pacedDeviceRate = 48000.0;
constexpr int blockFrames = 64;

double pacedSeconds()
{
    if (const char* text = std::getenv ("TISKALON_PACED_SECONDS"))
        if (const double s = std::atof (text); s > 0.0)
            return s;
    return 24.0;
}

/** The thread's voluntary context switches and its page faults. */
std::pair<long, long> switchesAndPageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return { usage.ru_nvcsw, usage.ru_majflt + usage.ru_minflt };
}

/** A reader that stalls inside every stallEvery-th read, as a slow disk or network share does. */
class StallingReader : public juce::AudioFormatReader
{
public:
    StallingReader (juce::AudioFormatReader* source, int every, int ms)
        : juce::AudioFormatReader (nullptr, source->getFormatName()), inner (source), stallEvery (every), stallMs (ms)
    {
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 startSample, int numSamples) override
    {
        if (++reads % stallEvery == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (stallMs));
        return inner->readSamples (dest, numDest, startOffset, startSample, numSamples);
    }

    std::atomic<long> reads { 0 };

private:
    std::unique_ptr<juce::AudioFormatReader> inner;
    int stallEvery, stallMs;
};

struct BlockFigures
{
    long blocks = 0, waited = 0, pagedIn = 0, allocations = 0, locks = 0, overruns = 0;
    std::array<long, 8> waitedAt {}; // the first blocks that waited, for the failure message
    double worstMicroseconds = 0.0;
};
} // namespace

TEST (BackingTrackPlayerPaced, SlowDecoderNeverHoldsUpTheAudioThread)
{
    // Without the allocation and lock hooks (the sanitizer builds bring their own) the
    // counts stay 0; the scenario still runs its threads, for the thread sanitizer.

    testsongs::TempFolder temp;
    std::vector<juce::File> songs;
    for (const char* name : { "song.flac", "song.ogg" })
    {
        songs.push_back (temp.file (name));
        ASSERT_TRUE (testsongs::writeSong (songs.back(), 44100.0, 12.0, 2, testsongs::sine));
    }
    {
        const auto source = temp.file ("mp3-source.wav");
        ASSERT_TRUE (testsongs::writeSong (source, 44100.0, 12.0, 2, testsongs::sine, 16));
        const auto mp3 = temp.file ("song.mp3");
        if (testsongs::encodeMp3 (source, mp3))
            songs.insert (songs.begin(), mp3);
        else
            std::cout << "[  NOTE    ] no MP3 song: the lame encoder is not installed\n";
    }

    AudioEngine engine;
    EngineTestAccess inside (engine);
    engine.prepareToRender (pacedDeviceRate, blockFrames);
    inside.player.setWaitForReadAhead (false); // as on a device
    inside.metronome.metroFollow.store (true);

    const double seconds = pacedSeconds();
    const double perSong = seconds / (double) songs.size();
    const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockFrames / pacedDeviceRate));

    std::atomic<bool> quit { false };
    BlockFigures figures;
    bool realtimePriority = false;

    std::thread audio (
        [&]
        {
            sched_param param {};
            param.sched_priority = sched_get_priority_max (SCHED_FIFO) - 5;
            realtimePriority = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;

            std::vector<float> left (blockFrames), right (blockFrames);
            float* outputs[2] = { left.data(), right.data() };
            auto due = std::chrono::steady_clock::now();

            while (! quit.load())
            {
                due += period;
                std::this_thread::sleep_until (due);

                const auto before = switchesAndPageFaults();
                const auto start = std::chrono::steady_clock::now();
                testsupport::ScopedRealtimeCheck check;
                engine.renderBlock (outputs, 2, blockFrames);
                check.disarm();
                const auto took = std::chrono::steady_clock::now() - start;
                const auto after = switchesAndPageFaults();
                const bool slept = after.first > before.first;
                // Sleeping inside a page fault (the kernel moving or bringing back a page on a
                // busy machine) is no wait of the program's; it is counted apart.
                const bool pagedIn = after.second > before.second;

                ++figures.blocks;
                figures.pagedIn += slept && pagedIn ? 1 : 0;
                if (slept && ! pagedIn)
                {
                    if (figures.waited < (long) figures.waitedAt.size())
                        figures.waitedAt[(size_t) figures.waited] = figures.blocks;
                    ++figures.waited;
                }
                figures.allocations += check.allocations();
                figures.locks += check.locks();
                figures.overruns += took > period ? 1 : 0;
                figures.worstMicroseconds =
                    std::max (figures.worstMicroseconds, std::chrono::duration<double, std::micro> (took).count());

                if (std::chrono::steady_clock::now() > due + 10 * period)
                    due = std::chrono::steady_clock::now(); // the test machine fell behind: no catch-up burst
            }
        });

    long reads = 0, expectedJumps = 0;
    for (const auto& song : songs)
    {
        SCOPED_TRACE (song.getFileName());
        juce::AudioFormatManager formats;
        songs::registerSongFormats (formats);
        auto* stalling = new StallingReader (formats.createReaderFor (song), 20, 50);
        ASSERT_TRUE (inside.player.loadReader (std::unique_ptr<juce::AudioFormatReader> (stalling)));

        // The last song at 80 % with "Tono fijo": the time-stretcher runs on the read-ahead thread.
        const bool stretched = &song == &songs.back();
        inside.player.setKeepPitch (stretched);
        inside.player.setSpeed (stretched ? 0.8 : 1.0);
        // After the count-in, a pass of the loop takes 4 s of song time, 5 s of output at 80 %.
        expectedJumps += (long) ((perSong - 1.5) / (4.0 / (stretched ? 0.8 : 1.0)));

        // As the play screen: a count-in, then the loop of 4 s that jumps back every 4 s.
        ASSERT_EQ (inside.player.playSong (1, true, 2.0, 6.0),
                   BackingTrackPlayer::PlayResult::countingIn);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (perSong);
        while (std::chrono::steady_clock::now() < end)
        {
            inside.player.loopA.store (2.0);
            inside.player.loopB.store (6.0);
            inside.player.loopOn.store (true);
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }

        EXPECT_TRUE (EngineControl (engine).isPlaying());
        reads += stalling->reads.load();
        inside.player.stopSong();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    quit.store (true);
    audio.join();

    // Under ThreadSanitizer its runtime synchronises on the audio thread with locks of its
    // own, and once in a 2-core run one of them slept there: a wait that is not the
    // program's. That build still runs the threads for the race checks.
    if (! underThreadSanitizer)
    {
        EXPECT_EQ (figures.waited, 0) << "first at blocks " << figures.waitedAt[0] << ", " << figures.waitedAt[1]
                                      << ", " << figures.waitedAt[2] << ", " << figures.waitedAt[3];
    }
    EXPECT_GE (inside.player.loopJumps.load(), expectedJumps);
    EXPECT_GT (reads, 20); // the decoder did stall

    std::cout << "paced run: " << seconds << " s, " << songs.size() << " songs, "
              << (realtimePriority ? "real-time priority" : "normal priority (no permission for real-time)") << ", "
              << figures.blocks << " blocks of " << blockFrames << " frames; waited " << figures.waited << " (paged in "
              << figures.pagedIn << ")"
              << ", allocations " << figures.allocations << ", locks " << figures.locks << "; worst block "
              << figures.worstMicroseconds << " us against " << 1.0e6 * blockFrames / pacedDeviceRate << " us, "
              << figures.overruns << " over; empty-ring blocks "
              << inside.player.emptyRingBlocks.load() << "; loop jumps "
              << inside.player.loopJumps.load() << " ("
              << inside.player.cachedLoopJumps.load() << " from the decoded A); decoder reads "
              << reads << " (every 20th stalled 50 ms)\n";

    TISKALON_SKIP_WITHOUT_REALTIME_HOOKS();
    EXPECT_EQ (figures.allocations, 0);
    EXPECT_EQ (figures.locks, 0);
}

#endif
