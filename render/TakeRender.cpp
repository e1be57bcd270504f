#include "render/TakeRender.h"

#include "engine/AudioEngine.h"
#include "kits/KitLoader.h"
#include "midi/MidiHitRouter.h"
#include "practice/TakeFile.h"
#include "practice/TakeFileAccess.h"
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

TakeRenderJob::Format formatFor (const juce::File& out)
{
    return out.hasFileExtension ("flac") ? TakeRenderJob::Format::flac24 : TakeRenderJob::Format::wav32;
}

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
    const auto& messages = performance->messages;
    const auto takeFrames = (juce::int64) std::ceil (performance->lastSeconds * rate);
    if (performance->lastSeconds > job.maxSeconds)
        return "the take lasts " + juce::String (performance->lastSeconds / 3600.0, 1) + " hours, longer than the limit";

    // The session the program plays on, without a device; the kit is read at the engine's rate.
    auto session = std::make_unique<SessionCore> (SessionCore::offline);
    auto& engine = session->getEngine();
    auto& control = session->getEngineControl();
    session->useMidiMap (job.map);
    control.setHiHatCC4 (job.hiHatCC4);
    if (job.kitFolder != juce::File())
    {
        report.kitMessage = session->loadKitSamples (job.kitFolder);
        if (! kits::isLoadSuccess (report.kitMessage))
            return "no usable samples in the kit " + job.kitFolder.getFullPathName();
    }
    engine.prepareToRender (rate, blockSize);
    if (job.setUpMix)
        job.setUpMix (*session);
    control.setMasterVolume (job.drumVolume);
    auto router = control.makeHitRouter();

    // The metronome as recorded, from the file's first frame (the downbeat it starts on).
    control.setBpm (juce::jlimit (30, 300, info.bpm));
    control.setBeatsPerBar (juce::jmax (2, info.beatsPerBar));
    control.setAccent (info.accent);
    control.setClickVolume (job.metronomeVolume);
    control.setMetronomeFollowsPlay (false);
    control.setMetronomeOn (take->isTake && info.metronomeOn);

    // The song where it was at the take's start: at file time fileStart it was at songStart.
    juce::int64 songStartFrame = -1;
    double songSeekTo = 0.0;
    const auto songFile = job.songOverride != juce::File() ? job.songOverride : juce::File (info.songPath);
    const bool withSong = take->isTake && info.songPlaying && info.songPath.isNotEmpty();
    if (withSong)
    {
        if (! songFile.existsAsFile())
            return "song file not found: " + songFile.getFullPathName();
        control.setKeepPitch (info.keepPitch);
        control.setSpeed (info.speed);
        if (! control.loadSong (songFile))
            return "cannot play the song (not a readable audio file): " + songFile.getFullPathName();
        control.setMusicVolume (job.musicVolume);
        const double atFileStart = info.songStart - info.fileStart * info.speed;
        songSeekTo = std::max (0.0, atFileStart);
        songStartFrame = atFileStart >= 0.0 ? 0 : (juce::int64) std::llround (-atFileStart / info.speed * rate);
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

    juce::AudioBuffer<float> block (2, blockSize);
    size_t nextMessage = 0;
    const auto ringOut = (juce::int64) std::ceil (maxRingOutSeconds * rate);
    const auto limit = takeFrames + ringOut;
    bool songStarted = false;

    auto renderOne = [&] (int n) -> juce::String
    {
        if (withSong && ! songStarted && report.frames == songStartFrame)
        {
            control.seekSong (songSeekTo);
            control.resumeSong();
            songStarted = true;
            report.songStartFrame = report.frames;
        }
        while (nextMessage < messages.size() && messages[nextMessage].frame < report.frames + n)
        {
            const auto offset = messages[nextMessage].frame - report.frames;
            const auto outcome = router.route (messages[nextMessage].message, (int) std::max<juce::int64> (0, offset));
            report.hits += outcome.hitQueued ? 1 : 0;
            ++nextMessage;
        }
        if (songStarted)
            control.waitUntilBuffered (n, 10000);
        engine.renderBlock (block.getArrayOfWritePointers(), 2, n);
        if (! writer->writeFromFloatArrays (block.getArrayOfReadPointers(), 2, n))
            return "writing " + job.out.getFullPathName() + " failed";
        report.frames += n;
        ++report.blocks;
        return {};
    };

    auto fail = [&] (const juce::String& error)
    {
        writer.reset();
        job.out.deleteFile();
        return error;
    };

    // The take, then while the drums ring (the song ends with the take).
    while (report.frames < takeFrames || nextMessage < messages.size()
           || (engine.countBusyVoices() > 0 && report.frames < limit))
    {
        auto n = (juce::int64) blockSize;
        if (report.frames < takeFrames)
            n = std::min (n, takeFrames - report.frames);
        // The song starts on its own frame: the block before it ends there.
        if (withSong && ! songStarted && songStartFrame > report.frames)
            n = std::min (n, songStartFrame - report.frames);
        if (auto error = renderOne ((int) std::max<juce::int64> (1, n)); error.isNotEmpty())
            return fail (error);
        if (progress && report.blocks % 64 == 0 && ! progress ((double) report.frames / (double) std::max<juce::int64> (1, takeFrames)))
            return fail (cancelledText);
        if (report.frames >= takeFrames)
        {
            control.setMetronomeOn (false);
            if (songStarted && control.isPlaying())
                control.stopSong();
        }
    }
    report.songPlayed = songStarted;
    writer.reset();
    if (progress)
        progress (1.0);
    return {};
}
} // namespace takerender
