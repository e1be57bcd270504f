#include "ui/TakesController.h"

#include "engine/EngineControl.h"
#include "engine/EngineEventHub.h"
#include "practice/TakeFile.h"
#include "practice/TakeStore.h"
#include "session/SessionCore.h"

TakesController::TakesController (EngineControl& engineToUse, EngineEventHub& eventsToUse, juce::File takesFolder,
                                  Hooks hooksToUse)
    : engine (engineToUse),
      events (eventsToUse),
      folder (std::move (takesFolder)),
      hooks (std::move (hooksToUse)),
      recorder (folder),
      playback (engine.makeTakePlaybackRouter())
{
    listenerId = events.addListener ([this] (const EngineEvent& e) { recorder.handle (e); });
}

TakesController::~TakesController()
{
    stopTimer();
    events.removeListener (listenerId);
    exportCancel = true;
    playback.stop();
    if (recorder.isRecording())
    {
        // Closing while recording keeps the take: the journal is turned into it here, as the
        // next start would.
        const auto stopped = recorder.stop (engine.framesRendered());
        engine.setTakeRecording (false);
        takestore::convertJournal (stopped.journal, scoringOptions());
    }
    worker.removeAllJobs (true, -1);
}

void TakesController::post (std::function<void (TakesController&)> fn)
{
    juce::WeakReference<TakesController> self (this);
    juce::MessageManager::callAsync ([self, fn = std::move (fn)]
                                     {
                                         if (auto* c = self.get())
                                             fn (*c);
                                     });
}

void TakesController::notify()
{
    ++version;
    if (hooks.changed)
        hooks.changed();
}

practice::ScoringOptions TakesController::scoringOptions() const
{
    auto options = scoring;
    if (hooks.midiMap)
        options.map = hooks.midiMap();
    return options;
}

void TakesController::setScoring (practice::Subdivision subdivision, double compensationMs)
{
    if (subdivision == scoring.subdivision && compensationMs == scoring.compensationMs)
        return;
    scoring.subdivision = subdivision;
    scoring.compensationMs = compensationMs;
    refreshList();
}

void TakesController::recoverJournals()
{
    const auto dir = folder;
    ++pendingConversions;
    worker.addJob ([this, dir, options = scoringOptions()]
                   {
                       juce::StringArray recovered;
                       bool failed = false;
                       for (const auto& journal : takestore::journalsIn (dir))
                       {
                           const auto result = takestore::convertJournal (journal, options);
                           if (result.ok)
                               recovered.add (result.take.getFileNameWithoutExtension());
                           else if (! result.notAJournal)
                               failed = true;
                       }
                       auto list = takelist::scan (dir, options);
                       post ([recovered, failed, list = std::move (list)] (TakesController& c) mutable
                             {
                                 --c.pendingConversions;
                                 c.takes = std::move (list);
                                 if (! recovered.isEmpty() && c.hooks.setStatus)
                                     c.hooks.setStatus (recoveredText + recovered.joinIntoString (", "));
                                 else if (failed && c.hooks.setStatus)
                                     c.hooks.setStatus (saveFailedText);
                                 c.notify();
                             });
                   });
}

void TakesController::refreshList()
{
    const auto dir = folder;
    worker.addJob ([this, dir, options = scoringOptions()]
                   {
                       auto list = takelist::scan (dir, options);
                       post ([list = std::move (list)] (TakesController& c) mutable
                             {
                                 c.takes = std::move (list);
                                 c.notify();
                             });
                   });
}

//==============================================================================
double TakesController::recordingSeconds() const
{
    return recorder.isRecording() ? (juce::Time::getMillisecondCounterHiRes() - recordingStartMs) / 1000.0 : 0.0;
}

void TakesController::toggleRecording()
{
    if (recorder.isRecording())
    {
        // What the engine reported up to now belongs to the take: take it before the end.
        engine.drainEvents (events);
        const auto stopped = recorder.stop (engine.framesRendered());
        engine.setTakeRecording (false);
        convertInBackground (stopped.journal, stopped.journalOk);
        notify();
        return;
    }

    stopPlayback();
    engine.drainEvents (events); // what came before "Grabar" is not in the take

    TakeInfo info;
    info.sampleRate = engine.getSampleRate();
    info.startFrame = engine.framesRendered();
    info.startTime = juce::Time::getCurrentTime();
    if (hooks.songFile && engine.hasSong())
    {
        info.songPath = hooks.songFile().getFullPathName();
        info.songTitle = hooks.songTitle ? hooks.songTitle() : juce::String();
    }
    info.songStart = engine.getSongPosition();
    info.songPlaying = engine.isPlaying();
    info.speed = engine.getSpeed();
    info.keepPitch = engine.getKeepPitch();
    info.metronomeOn = engine.isMetronomeFollowsPlay() ? info.songPlaying : engine.isMetronomeOn();
    info.bpm = engine.getBpm();
    info.beatsPerBar = engine.getBeatsPerBar();
    info.accent = engine.isAccent();

    if (! recorder.start (info))
    {
        if (hooks.setStatus)
            hooks.setStatus (saveFailedText);
        notify();
        return;
    }
    recordingStartMs = juce::Time::getMillisecondCounterHiRes();
    engine.setTakeRecording (true);
    notify();
}

void TakesController::convertInBackground (const juce::File& journal, bool journalOk)
{
    if (journal == juce::File())
        return;
    ++pendingConversions;
    const auto dir = folder;
    worker.addJob ([this, journal, journalOk, dir, options = scoringOptions()]
                   {
                       const auto result = takestore::convertJournal (journal, options);
                       auto list = takelist::scan (dir, options);
                       post ([result, journalOk, list = std::move (list)] (TakesController& c) mutable
                             {
                                 --c.pendingConversions;
                                 c.takes = std::move (list);
                                 if (c.hooks.setStatus)
                                     c.hooks.setStatus (result.ok && journalOk
                                                            ? savedText + result.take.getFileNameWithoutExtension()
                                                            : juce::String (saveFailedText));
                                 c.notify();
                             });
                   });
}

//==============================================================================
bool TakesController::rename (const TakeEntry& take, const juce::String& newName)
{
    if (take.file == playingFile && playback.isPlaying())
        stopPlayback();
    const bool ok = takelist::rename (take.file, newName);
    refreshList();
    return ok;
}

bool TakesController::remove (const TakeEntry& take)
{
    if (take.file == playingFile && playback.isPlaying())
        stopPlayback();
    const bool ok = takelist::remove (take.file);
    refreshList();
    return ok;
}

//==============================================================================
bool TakesController::play (const TakeEntry& take)
{
    if (take.damaged || recorder.isRecording())
        return false;
    stopPlayback();

    const double rate = engine.getSampleRate();
    std::optional<MidiPerformance> performance;
    {
        juce::FileInputStream in (take.file);
        if (! in.openedOk())
            return false;
        performance = readMidiPerformance (in, rate);
    }
    if (! performance)
        return false;

    const auto& info = take.info;
    beforePlayback = Saved { engine.isMetronomeOn(), engine.isMetronomeFollowsPlay(), engine.isAccent(),
                             engine.getKeepPitch(), engine.getBpm(), engine.getBeatsPerBar(), engine.getSpeed() };

    // The song from where the take's file starts, at the take's speed.
    if (info.songPlaying && juce::File (info.songPath).existsAsFile() && hooks.loadSong)
    {
        const juce::File song (info.songPath);
        if ((! hooks.songFile || hooks.songFile() != song || ! engine.hasSong()) && ! hooks.loadSong (song))
            return false;
        engine.stopSong();
        engine.setKeepPitch (info.keepPitch);
        engine.setSpeed (info.speed);
        const double atFileStart = info.songStart - info.fileStart * info.speed;
        if (atFileStart >= 0.0)
        {
            engine.seekSong (atFileStart);
            engine.resumeSong();
        }
        else
        {
            juce::WeakReference<TakesController> self (this);
            const auto file = take.file;
            juce::Timer::callAfterDelay ((int) std::lround (-atFileStart / info.speed * 1000.0),
                                         [self, file]
                                         {
                                             if (auto* c = self.get(); c != nullptr && c->isPlaying()
                                                                       && c->playingFile == file)
                                                 c->engine.resumeSong();
                                         });
        }
    }

    // The metronome as recorded, starting on the file's first beat.
    engine.setMetronomeFollowsPlay (false);
    engine.setBpm (info.bpm);
    engine.setBeatsPerBar (info.beatsPerBar);
    engine.setAccent (info.accent);
    engine.setMetronomeOn (false);
    engine.setMetronomeOn (info.metronomeOn);

    playingFile = take.file;
    playback.start (std::move (*performance), rate);
    startTimer (50);
    notify();
    return true;
}

void TakesController::stopPlayback()
{
    if (! beforePlayback)
        return;
    playback.stop();
    restoreAfterPlayback();
}

void TakesController::restoreAfterPlayback()
{
    if (! beforePlayback)
        return;
    const auto saved = *beforePlayback;
    beforePlayback.reset();
    engine.stopSong();
    engine.setKeepPitch (saved.keepPitch);
    engine.setSpeed (saved.speed);
    engine.setMetronomeOn (saved.metroOn);
    engine.setMetronomeFollowsPlay (saved.metroFollow);
    engine.setBpm (saved.bpm);
    engine.setBeatsPerBar (saved.beatsPerBar);
    engine.setAccent (saved.accent);
    playingFile = juce::File();
    if (! exporting.load())
        stopTimer();
    notify();
}

void TakesController::timerCallback()
{
    if (beforePlayback && ! playback.isPlaying())
        restoreAfterPlayback();
    if (exporting.load())
    {
        exportProgress = workerProgress.load();
        notify();
    }
    if (! beforePlayback && ! exporting.load())
        stopTimer();
}

//==============================================================================
bool TakesController::startExport (const TakeEntry& take, const juce::File& out)
{
    if (take.damaged || exporting.load())
        return false;

    TakeRenderJob job;
    job.take = take.file;
    job.out = out;
    job.format = takerender::formatFor (out);
    job.sampleRate = engine.getSampleRate() > 0.0 ? engine.getSampleRate() : 48000.0;
    job.kitFolder = hooks.kitFolder ? hooks.kitFolder() : juce::File();
    // The map, the pedal switch and the volumes as they are now.
    MidiMap map;
    for (int key = 0; key < mapKeyCount; ++key)
        if (const auto id = engine.noteMap()[(size_t) key].load(); piece::isValid (id))
            map[key] = id;
    job.map = map;
    job.hiHatCC4 = engine.isHiHatCC4();
    job.drumVolume = engine.getMasterVolume();
    job.musicVolume = engine.getMusicVolume();
    job.metronomeVolume = engine.getClickVolume();
    // The mix of the live engine, copied value by value into the offline one.
    auto* live = &engine;
    job.setUpMix = [live] (SessionCore& offline)
    {
        auto& control = offline.getEngineControl();
        control.mix().copyFrom (live->mix());
        control.setCymbalChoke (live->isCymbalChoke());
    };

    exporting = true;
    exportCancel = false;
    exportProgress = 0.0;
    workerProgress = 0.0;
    exportingName = take.name;
    startTimer (50);
    worker.addJob ([this, job]
                   {
                       TakeRenderReport report;
                       const auto error = takerender::render (job, report,
                                                              [this] (double p)
                                                              {
                                                                  workerProgress = p;
                                                                  return ! exportCancel.load();
                                                              });
                       const auto out = job.out;
                       post ([error, out] (TakesController& c)
                             {
                                 c.exporting = false;
                                 c.exportProgress = error.isEmpty() ? 1.0 : 0.0;
                                 if (c.hooks.setStatus)
                                     c.hooks.setStatus (error.isEmpty() ? exportedText + out.getFileName()
                                                        : error == takerender::cancelledText
                                                            ? juce::String (exportCancelledText)
                                                            : juce::String (exportFailedText));
                                 c.notify();
                             });
                   });
    notify();
    return true;
}
