#include "render/TakeRender.h"

#include "engine/EngineControl.h"
#include "practice/TakeFile.h"
#include "practice/TakeFileAccess.h"
#include "render/OfflineDriver.h"
#include "session/SessionCore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace takerender
{
namespace
{
/** After the take ends the render goes on while voices ring, at most this long. */
constexpr double maxRingOutSeconds = 20.0;
} // namespace

juce::String render (const TakeRenderJob& job, TakeRenderReport& report, const std::function<bool (double)>& progress)
{
    report = {};
    const double rate = job.sampleRate;
    const int blockSize = juce::jlimit (16, 8192, job.blockSize);

    std::optional<TakeFileContents> take;
    std::optional<MidiPerformance> performance;
    {
        takefiles::Refusal refusal;
        const auto file = takefiles::openForReading (job.take, takefiles::maxTakeBytes, &refusal);
        if (file == nullptr)
            return refusal == takefiles::Refusal::tooLarge ? "the take is too large: " + job.take.getFullPathName()
                                                           : "cannot read the take " + job.take.getFullPathName();
        auto& in = *file;
        take = readTakeFile (in);
        if (! take)
            return "not a valid Standard MIDI File: " + job.take.getFullPathName();
        in.setPosition (0);
        performance = readMidiPerformance (in, rate);
        if (! performance)
            return "not a valid Standard MIDI File: " + job.take.getFullPathName();
    }
    const auto& info = take->info;
    if (performance->lastSeconds > job.maxSeconds)
        return "the take lasts " + juce::String (performance->lastSeconds / 3600.0, 1) + " hours, longer than the limit";

    // The session the program plays on, without a device. The kit is read at the engine's
    // rate before the prepare (48 kHz), as exports always read it: at another export rate
    // the voices convert it once more as they play.
    OfflineDriver driver (rate, blockSize);
    auto& session = driver.getSession();
    auto& control = driver.getEngine();
    session.useMidiMap (job.map);
    control.setHiHatCC4 (job.hiHatCC4);
    if (job.kitFolder != juce::File())
        if (auto error = driver.loadKit (job.kitFolder, report.kitMessage, control.getSampleRate()); error.isNotEmpty())
            return error;
    driver.prepare();
    if (job.setUpMix)
        job.setUpMix (session);
    control.setMasterVolume (job.drumVolume);

    // The metronome as recorded, from the file's first frame (the downbeat it starts on).
    control.setBpm (juce::jlimit (30, 300, info.bpm));
    control.setBeatsPerBar (juce::jmax (2, info.beatsPerBar));
    control.setAccent (info.accent);
    control.setClickVolume (job.metronomeVolume);
    control.setMetronomeFollowsPlay (false);
    control.setMetronomeOn (take->isTake && info.metronomeOn);

    // The take, then while the drums ring; the metronome and the song end with the take.
    DriveOptions drive;
    drive.ringOutSeconds = maxRingOutSeconds;
    drive.ringOutWithSong = false;
    drive.stopAtEventsEnd = true;
    drive.progress = progress;

    // The song where it was at the take's start: at file time fileStart it was at songStart.
    const auto songFile = job.songOverride != juce::File() ? job.songOverride : juce::File (info.songPath);
    if (take->isTake && info.songPlaying && info.songPath.isNotEmpty())
    {
        control.setKeepPitch (info.keepPitch);
        control.setSpeed (info.speed);
        if (auto error = driver.loadSong (songFile); error.isNotEmpty())
            return error;
        control.setMusicVolume (job.musicVolume);
        const double atFileStart = info.songStart - info.fileStart * info.speed;
        drive.songSeekTo = std::max (0.0, atFileStart);
        drive.songStartFrame = atFileStart >= 0.0 ? 0 : (juce::int64) std::llround (-atFileStart / info.speed * rate);
    }

    job.out.deleteFile();
    job.out.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream> (job.out);
    if (! stream->openedOk())
        return "cannot write " + job.out.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (job.format == TakeRenderJob::Format::flac24)
    {
        juce::FlacAudioFormat flac;
        writer.reset (flac.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    }
    else
    {
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    }
    if (writer == nullptr)
        return "cannot create a writer for " + job.out.getFullPathName();
    stream.release(); // the writer owns it now
    const RenderSink sink { job.out.getFullPathName(), [&writer] (const float* left, const float* right, int n)
                            {
                                const float* channels[2] = { left, right };
                                return writer->writeFromFloatArrays (channels, 2, n);
                            } };

    DriveReport driven;
    const auto error = driver.run (*performance, sink, drive, driven);
    report.frames = driven.frames;
    report.hits = driven.hits;
    report.blocks = driven.blocks;
    report.songStartFrame = driven.songStartFrame;
    report.songPlayed = driven.songStartFrame >= 0;
    writer.reset();
    if (error.isNotEmpty())
        job.out.deleteFile();
    return error;
}
} // namespace takerender
