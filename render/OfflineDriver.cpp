#include "render/OfflineDriver.h"

#include "engine/EngineControl.h"
#include "kits/KitLoader.h"
#include "session/SessionCore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
/** Processor time of this thread: the engine's own, not the time others on a busy machine
    took from it. Where the platform has no such clock, the steady clock stands in. */
double threadCpuSeconds() noexcept
{
#if defined(CLOCK_THREAD_CPUTIME_ID) && ! defined(_WIN32)
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
#else
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

/** About how many frames are rendered before they go to the sink. */
constexpr int chunkFrames = 4096;

/** How often progress is asked. */
constexpr int progressBlocks = 64;

/** One run of the driver: the block loop and what it keeps between blocks. */
class Drive
{
public:
    Drive (EngineControl& control, const MidiPerformance& events, const RenderSink& sink, const DriveOptions& options,
           DriveReport& report, double sampleRate, int blockSize)
        : control (control), router (control.makeHitRouter()), messages (events.messages), sink (sink),
          options (options), report (report), sampleRate (sampleRate), blockSize (blockSize),
          // Blocks are rendered into a chunk of several and handed over a chunk at a time; the
          // engine's time is taken over a chunk, not for every block (two clock readings cost
          // about as much as a quiet block).
          chunk (2, blockSize * std::max (1, chunkFrames / blockSize)),
          ringOut ((juce::int64) std::ceil (options.ringOutSeconds * sampleRate))
    {
        report = {};
        report.eventsFrames = (juce::int64) std::ceil (events.lastSeconds * sampleRate);
        progressOf = (double) std::max<juce::int64> (1, options.totalFrames > 0 ? options.totalFrames : report.eventsFrames);
    }

    juce::String run()
    {
        if (options.play.press)
            control.playSong (options.play.countInSeconds, options.play.loop, options.play.loopA, options.play.loopB);
        // The song is under way from here: the decoder is waited for.
        songStarted = options.play.press;
        // Without a count-in the events start with the first block; with one, on the song's start.
        eventsStart = options.play.press && options.play.countInSeconds > 0 ? -1 : 0;

        for (;;)
        {
            juce::String error;
            const auto n = nextBlockLength (error);
            if (error.isNotEmpty())
                return error;
            if (n == 0)
                break;
            if (error = renderBlock ((int) n); error.isNotEmpty())
                return error;
            if (options.progress && report.blocks % progressBlocks == 0
                && ! options.progress (std::min (1.0, (double) report.frames / progressOf))) // 1 while it rings out
                return OfflineDriver::cancelledText;
            if (options.stopAtEventsEnd && report.frames >= eventsEnd())
            {
                control.setMetronomeOn (false);
                if (songStarted && control.isPlaying())
                    control.stopSong();
            }
        }

        if (auto error = flush(); error.isNotEmpty())
            return error;
        report.eventsStartFrame = std::max<juce::int64> (0, eventsStart);
        if (options.progress)
            options.progress (1.0);
        return {};
    }

private:
    juce::int64 eventsEnd() const noexcept { return eventsStart + report.eventsFrames; }
    bool scheduledSong() const noexcept { return options.songStartFrame >= 0; }

    /** The next block's length; 0 when the render is complete. */
    juce::int64 nextBlockLength (juce::String& error)
    {
        juce::int64 n = blockSize;
        if (options.totalFrames > 0)
        {
            if (report.frames >= options.totalFrames)
                return 0;
            n = std::min (n, options.totalFrames - report.frames);
        }
        // The events, ending on their last frame, and then one block more while an event on
        // that very frame is still to be played.
        else if (inEvents && (eventsStart < 0 || report.frames < eventsEnd() || nextMessage < messages.size()))
        {
            if (eventsStart < 0 && report.frames > (juce::int64) ((options.play.countInSeconds + 10) * sampleRate))
            {
                error = "the song did not start after its count-in";
                return 0;
            }
            if (eventsStart >= 0 && report.frames < eventsEnd())
                n = std::min (n, eventsEnd() - report.frames);
        }
        // Then until every voice (and the song) has ended.
        else
        {
            if (inEvents)
            {
                inEvents = false;
                const auto songEnd = options.ringOutWithSong ? report.songStartFrame + options.songFrames : 0;
                ringOutLimit = std::max (eventsEnd(), songEnd) + ringOut;
            }
            const bool songOn = options.ringOutWithSong && songStarted && control.isPlaying();
            if (! (control.countBusyVoices() > 0 || songOn) || report.frames >= ringOutLimit)
                return 0;
        }
        // The song starts on its own frame: the block before it ends there.
        if (scheduledSong() && ! songStarted && options.songStartFrame > report.frames)
            n = std::min (n, options.songStartFrame - report.frames);
        return n;
    }

    juce::String renderBlock (int n)
    {
        if (eventsStart < 0 && control.isSongStartDue())
            eventsStart = report.frames;
        if (scheduledSong() && ! songStarted && report.frames == options.songStartFrame)
        {
            control.seekSong (options.songSeekTo);
            control.resumeSong();
            songStarted = true;
            report.songStartFrame = report.frames;
        }

        // Every message of this block is routed before it, each on its own frame inside the block.
        while (eventsStart >= 0 && nextMessage < messages.size()
               && eventsStart + messages[nextMessage].frame < report.frames + n)
        {
            const auto offset = eventsStart + messages[nextMessage].frame - report.frames;
            const auto outcome = router.route (messages[nextMessage].message, (int) std::max<juce::int64> (0, offset));
            report.hits += outcome.hitQueued ? 1 : 0;
            report.pedalEvents += outcome.pedalQueued ? 1 : 0;
            report.chokeEvents += outcome.chokeQueued ? 1 : 0;
            report.droppedHits += outcome.dropped;
            ++nextMessage;
        }

        // Faster than real time the decoder may lag behind: wait here, outside the engine's time.
        if (songStarted)
        {
            stopTiming();
            control.waitUntilBuffered (n, 10000);
        }

        startTiming();
        float* const outputs[2] = { chunk.getWritePointer (0) + chunkUsed, chunk.getWritePointer (1) + chunkUsed };
        control.renderOffline (outputs, 2, n);

        if (options.play.press && report.songStartFrame < 0 && control.isPlaying())
            report.songStartFrame = report.frames;
        report.maxVoices = std::max (report.maxVoices, control.load().activeVoices);

        chunkUsed += n;
        report.frames += n;
        ++report.blocks;
        return chunkUsed + blockSize > chunk.getNumSamples() ? flush() : juce::String();
    }

    juce::String flush()
    {
        stopTiming();
        if (chunkUsed == 0)
            return {};
        const bool written = sink.write (chunk.getReadPointer (0), chunk.getReadPointer (1), chunkUsed);
        chunkUsed = 0;
        return written ? juce::String() : "writing " + sink.name + " failed";
    }

    void startTiming() noexcept
    {
        if (! timing)
            timedFrom = threadCpuSeconds();
        timing = true;
    }

    void stopTiming() noexcept
    {
        if (timing)
            report.cpuSeconds += threadCpuSeconds() - timedFrom;
        timing = false;
    }

    EngineControl& control;
    MidiHitRouter router;
    const std::vector<TimedMessage>& messages;
    const RenderSink& sink;
    const DriveOptions& options;
    DriveReport& report;
    const double sampleRate;
    const int blockSize;

    juce::AudioBuffer<float> chunk;
    int chunkUsed = 0;
    size_t nextMessage = 0;
    juce::int64 eventsStart = 0; // -1 until the song starts after its count-in
    bool songStarted = false;
    bool inEvents = true;
    const juce::int64 ringOut;
    juce::int64 ringOutLimit = 0;
    double progressOf = 1.0;
    double timedFrom = 0.0;
    bool timing = false;
};
} // namespace

OfflineDriver::OfflineDriver (double rate, int block)
    : sampleRate (rate), blockSize (block), session (std::make_unique<SessionCore> (SessionCore::offline))
{
}

OfflineDriver::~OfflineDriver() = default;

EngineControl& OfflineDriver::getEngine() noexcept
{
    return session->getEngineControl();
}

juce::String OfflineDriver::loadKit (const juce::File& folder, juce::String& kitMessage, double rate)
{
    kitMessage = session->loadKitSamples (folder, rate > 0.0 ? rate : sampleRate);
    return kits::isLoadSuccess (kitMessage) ? juce::String() : "no usable samples in the kit " + folder.getFullPathName();
}

juce::String OfflineDriver::loadSong (const juce::File& file)
{
    if (! file.existsAsFile())
        return "song file not found: " + file.getFullPathName();
    if (! getEngine().loadSong (file))
        return "cannot play the song (not a readable audio file): " + file.getFullPathName();
    return {};
}

void OfflineDriver::prepare()
{
    getEngine().prepareOffline (sampleRate, blockSize);
}

juce::String OfflineDriver::run (const MidiPerformance& events, const RenderSink& sink, const DriveOptions& options,
                                 DriveReport& report)
{
    return Drive (getEngine(), events, sink, options, report, sampleRate, blockSize).run();
}
