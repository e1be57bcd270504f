/*
 * Records, lists, scores, plays back and exports takes, with the slow work on three background
 * workers: storeWorker turns journals into takes, listWorker scans the folder and exportWorker
 * renders. Engine events feed the recorder and songClock. Stopping a recording hands its journal
 * to a conversion job, whose result is posted back to update the list and the status text. Jobs
 * take their inputs by value when queued and return through postToService, so they don't touch the
 * service from a worker. Playback borrows the engine's song and metronome settings and gives them
 * back when it ends.
 */
#include "session/TakesService.h"

#include "engine/EngineControl.h"
#include "engine/EngineEventHub.h"
#include "practice/TakeFile.h"
#include "practice/TakeFileAccess.h"
#include "practice/TakeStore.h"
#include "session/SessionCore.h"

// The recorder is built from the member folder because takesFolder has already been moved from.
// This relies on folder being declared before recorder, and engine before playback, since members
// are initialised in declaration order.
TakesService::TakesService (EngineControl& engineToUse, EngineEventHub& eventsToUse, juce::File takesFolder,
                                  Hooks hooksToUse)
    : engine (engineToUse),
      events (eventsToUse),
      folder (std::move (takesFolder)),
      hooks (std::move (hooksToUse)),
      recorder (folder),
      playback (engine.makeTakePlaybackRouter())
{
    // The lambda holds a bare this, so the destructor has to remove the listener. Both calls are
    // made whether or not a take is running: songClock needs the transport events from before a
    // recording to place its first frame in the song.
    listenerId = events.addListener (
        [this] (const EngineEvent& e)
        {
            songClock.take (e);
            recorder.handle (e);
        });
}

// Playback is ended with playback.stop() and not stopPlayback(), so at exit the settings held in
// beforePlayback are not put back and hooks.restoreTransport is not called.
TakesService::~TakesService()
{
    stopTimer();
    events.removeListener (listenerId);
    exportCancel = true;
    playback.stop();
    if (recorder.isRecording())
    {
        // Closing while recording keeps the take: the journal is turned into it here, as the
        // next start would.
        engine.drainEvents (events);
        const auto chartScore = currentChartScore();
        const auto stopped = recorder.stop (engine.framesRendered());
        engine.setTakeRecording (false);
        // Done on this thread instead of through convertInBackground, whose posted result would
        // find the service gone.
        takestore::convertJournal (stopped.journal, scoringOptions(), nullptr, chartScore);
    }
    // The workers go next (declared last): the list and the export are dropped, the
    // conversions queued still run.
}

// Runs fn on the message thread if the service still exists by then. The weak reference is looked
// up inside the posted call and not before posting, because the service can be destroyed while the
// message waits in the queue; fn is then dropped.
void TakesService::postToService (juce::WeakReference<TakesService> self, std::function<void (TakesService&)> fn)
{
    juce::MessageManager::callAsync ([self, fn = std::move (fn)]
                                     {
                                         if (auto* c = self.get())
                                             fn (*c);
                                     });
}

void TakesService::notify()
{
    // Raised before the hook runs, so a listener that compares versions inside hooks.changed
    // already sees the new number.
    ++version;
    if (hooks.changed)
        hooks.changed();
}

// Replaces just these three hooks; the others given to the constructor stay. Empty functions may
// be passed to detach a page, as each of the three is tested before it is called.
void TakesService::setPageHooks (std::function<void (const juce::String&)> setStatus,
                                 std::function<bool (const juce::File&)> loadSong, std::function<void()> changed)
{
    hooks.setStatus = std::move (setStatus);
    hooks.loadSong = std::move (loadSong);
    hooks.changed = std::move (changed);
}

// Puts a finished take into the list without waiting for a scan. An entry for the same file is
// erased first, so a take shown twice does not appear twice. The order is newest first, and by
// descending name when dates are equal: with takes of 12:00, 11:00 and 10:00, one of 11:30 goes in
// at index 1. A take older than the rest goes to the end.
void TakesService::showTake (const TakeEntry& entry)
{
    takes.erase (std::remove_if (takes.begin(), takes.end(), [&] (const TakeEntry& t) { return t.file == entry.file; }),
                 takes.end());
    const auto at = std::find_if (takes.begin(), takes.end(),
                                  [&] (const TakeEntry& t)
                                  { return t.date < entry.date || (t.date == entry.date && t.name < entry.name); });
    takes.insert (at, entry);
}

// Asks the hook for the MIDI map at each call, so a changed map counts from the next job on. The
// jobs call this in their capture list, which runs on the caller's thread when the job is queued,
// not on the worker.
practice::ScoringOptions TakesService::scoringOptions() const
{
    auto options = scoring;
    if (hooks.midiMap)
        options.map = hooks.midiMap();
    return options;
}

void TakesService::setScoring (practice::Subdivision subdivision, double compensationMs)
{
    if (subdivision == scoring.subdivision && compensationMs == scoring.compensationMs)
        return;
    scoring.subdivision = subdivision;
    scoring.compensationMs = compensationMs;
    // Makes the next queued scan start with no known entries, so figures made with the old grid or
    // compensation are not reused.
    rescoreAll = true;
    refreshList();
}

// Turns journals left by an earlier run into takes, on storeWorker, so it queues with the other
// conversions. Files that prove not to be journals are neither reported nor kept for another try.
// When some are recovered and others fail, the status names the recovered ones; the failure text
// appears if none was recovered.
void TakesService::recoverJournals()
{
    const auto dir = folder;
    ++pendingConversions;
    storeWorker.add ([self = juce::WeakReference<TakesService> (this), dir, options = scoringOptions()] (const std::atomic<bool>&)
                     {
                         takestore::removeScratchFiles (dir); // left by a kill in the middle of a conversion
                         juce::StringArray recovered;
                         std::vector<juce::File> left;
                         for (const auto& journal : takestore::journalsIn (dir))
                         {
                             const auto result = takestore::convertJournal (journal, options);
                             if (result.ok)
                                 recovered.add (result.take.getFileNameWithoutExtension());
                             else if (! result.notAJournal)
                                 left.push_back (journal); // tried again when the list is read
                         }
                         const bool failed = ! left.empty();
                         postToService (self, [recovered, failed, left] (TakesService& c)
                               {
                                   --c.pendingConversions;
                                   c.leftJournals.insert (c.leftJournals.end(), left.begin(), left.end());
                                   if (! recovered.isEmpty() && c.hooks.setStatus)
                                       c.hooks.setStatus (recoveredText + recovered.joinIntoString (", "));
                                   else if (failed && c.hooks.setStatus)
                                       c.hooks.setStatus (saveFailedText);
                                   c.refreshList();
                                   c.notify();
                               });
                     });
    refreshList();
}

// Gives an empty text for none and cannotCreate, which callers read as no cause to announce.
// Without a default label, compilers that check switches over enums can point out a newly added
// Failure value.
juce::String TakesService::causeText (TakeJournalWriter::Failure failure)
{
    switch (failure)
    {
        case TakeJournalWriter::Failure::diskFull: return juce::String::fromUTF8 (diskFullText);
        case TakeJournalWriter::Failure::writeFailed: return juce::String::fromUTF8 (writeFailedText);
        case TakeJournalWriter::Failure::tooLong: return juce::String::fromUTF8 (tooLongText);
        case TakeJournalWriter::Failure::none:
        case TakeJournalWriter::Failure::cannotCreate: break;
    }
    return {};
}

void TakesService::convertLeftJournals()
{
    if (leftJournals.empty())
        return;
    // Taken out of the member before the job is queued, so another refresh in the meantime does
    // not queue the same journals again. Those that still fail come back in the posted result.
    const auto journals = std::move (leftJournals);
    leftJournals.clear();
    ++pendingConversions;
    storeWorker.add ([self = juce::WeakReference<TakesService> (this), journals, options = scoringOptions()] (const std::atomic<bool>&)
                     {
                         juce::StringArray saved;
                         std::vector<juce::File> left;
                         std::vector<TakeEntry> entries;
                         for (const auto& journal : journals)
                         {
                             const auto result = takestore::convertJournal (journal, options);
                             if (result.ok)
                             {
                                 saved.add (result.take.getFileNameWithoutExtension());
                                 entries.push_back (takelist::read (result.take, options));
                             }
                             else if (! result.notAJournal && journal.existsAsFile())
                             {
                                 // Kept for another try while the file is there; a journal that
                                 // has gone from the disk is dropped from the list.
                                 left.push_back (journal);
                             }
                         }
                         postToService (self, [saved, left, entries] (TakesService& c)
                               {
                                   --c.pendingConversions;
                                   c.leftJournals.insert (c.leftJournals.end(), left.begin(), left.end());
                                   for (const auto& e : entries)
                                       c.showTake (e);
                                   if (! saved.isEmpty() && c.hooks.setStatus)
                                       c.hooks.setStatus (savedText + saved.joinIntoString (", "));
                                   // No refreshList() here: it would call convertLeftJournals()
                                   // again at once, and a journal that keeps failing would be
                                   // retried in an endless loop. The new takes are already in the
                                   // list through showTake.
                                   c.notify();
                               });
                     });
}

// Starts a new scan of the folder, first giving the left journals another try. The scan receives
// the current entries as known, so it need not work out everything again, and its result replaces
// the whole list.
void TakesService::refreshList()
{
    convertLeftJournals();

    // A scan that has not started yet reads the folder as it is when it starts.
    if (scanQueued->load())
        return;
    scanQueued->store (true);
    // Numbers the scans so that an overtaken one can be told apart. If scan 4 is reading the
    // folder while a take is removed, the refresh makes request 5; when the result of 4 arrives, 4
    // no longer equals scanRequests and it is thrown away, so the removed take does not come back.
    const int request = ++scanRequests;
    // Figures made with other scoring are not taken again.
    auto known = rescoreAll ? std::vector<TakeEntry>() : takes;
    rescoreAll = false;
    listWorker.add ([self = juce::WeakReference<TakesService> (this), dir = folder, known = std::move (known),
                     queued = scanQueued, request, options = scoringOptions()] (const std::atomic<bool>& cancelled)
                    {
                        // Cleared before the folder is read, not after: a change made during the
                        // scan may have been missed by it, and has to be able to queue another.
                        queued->store (false);
                        auto list = takelist::scan (dir, options, &known, &cancelled);
                        if (cancelled.load())
                            return;
                        postToService (self, [list = std::move (list), request] (TakesService& c) mutable
                              {
                                  if (request != c.scanRequests)
                                      return; // a later scan is coming
                                  c.takes = std::move (list);
                                  c.notify();
                              });
                    });
}

//==============================================================================
double TakesService::recordingSeconds() const
{
    // Wall-clock time since the recording began, not a count of engine frames: started at 10000 ms
    // and asked at 12500 ms, it gives 2.5.
    return recorder.isRecording() ? (juce::Time::getMillisecondCounterHiRes() - recordingStartMs) / 1000.0 : 0.0;
}

void TakesService::stopRecording()
{
    // What the engine reported up to now belongs to the take: take it before the end.
    engine.drainEvents (events);
    // Read before recorder.stop() closes the take. It goes along to the conversion, where the
    // status text tells how much was kept after a write failure.
    const auto kept = recorder.writtenSeconds();
    const auto chartScore = currentChartScore();
    const auto stopped = recorder.stop (engine.framesRendered());
    engine.setTakeRecording (false);
    if (const auto why = causeText (stopped.failure); why.isNotEmpty() && hooks.setStatus)
        hooks.setStatus (why + juce::String::fromUTF8 (stoppedSuffix));
    convertInBackground (stopped, kept, chartScore);
    updateTimer();
    notify();
}

void TakesService::toggleRecording()
{
    if (recorder.isRecording())
    {
        stopRecording();
        return;
    }

    // Comes before the engine is read below: it puts back the settings that playback borrowed, so
    // the new take stores the user's own speed and metronome and not those of the take that was
    // playing.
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
    // The polled position is that of the last block the interface saw: the songClock events
    // place startFrame in song time exactly, as the practice page's chart scores it.
    songClock.setSampleRate (info.sampleRate);
    if (songClock.isKnown())
    {
        // Replaces the polled values when the clock knows the transport. This has to come before
        // metronomeOn is worked out, which uses songPlaying. The song time is held at zero or
        // above.
        info.songPlaying = songClock.isPlaying();
        if (info.songPlaying)
        {
            info.songStart = std::max (0.0, songClock.songTimeOf (info.startFrame));
            info.speed = songClock.getSpeed();
        }
    }
    info.keepPitch = engine.getKeepPitch();
    // With the metronome following the transport, its own switch doesn't count: it is recorded as
    // on exactly when the song is playing.
    info.metronomeOn = engine.isMetronomeFollowsPlay() ? info.songPlaying : engine.isMetronomeOn();
    info.bpm = engine.getBpm();
    info.beatsPerBar = engine.getBeatsPerBar();
    info.accent = engine.isAccent();

    // The engine is told to record after the journal has been opened, so a failure here leaves it
    // and the timer as they were.
    if (! recorder.start (info))
    {
        if (hooks.setStatus)
            hooks.setStatus (saveFailedText);
        notify();
        return;
    }
    recordingStartMs = juce::Time::getMillisecondCounterHiRes();
    engine.setTakeRecording (true);
    updateTimer();
    notify();
}

std::optional<TakeInfo::ChartScore> TakesService::currentChartScore() const
{
    return chartScoreSource ? chartScoreSource() : std::nullopt;
}

void TakesService::convertInBackground (const TakeRecorder::Stopped& stopped, double keptSeconds,
                                           std::optional<TakeInfo::ChartScore> chartScore)
{
    // No journal means there is nothing to convert, and pendingConversions must not be raised, as
    // no result would lower it.
    if (stopped.journal == juce::File())
        return;
    ++pendingConversions;
    const auto journal = stopped.journal;
    const bool journalOk = stopped.journalOk;
    const auto failure = stopped.failure;
    storeWorker.add ([self = juce::WeakReference<TakesService> (this), journal, journalOk, failure,
                      keptSeconds, options = scoringOptions(), chartScore] (const std::atomic<bool>&)
                     {
                         // Never cancelled: a take just stopped is written even while the program closes.
                         const auto result = takestore::convertJournal (journal, options, nullptr, chartScore);
                         std::optional<TakeEntry> entry;
                         if (result.ok)
                             entry = takelist::read (result.take, options);
                         postToService (self, [result, journal, journalOk, failure, keptSeconds, entry] (TakesService& c)
                               {
                                   // Lowered in the posted result and not at the end of the job,
                                   // so the count still covers a take that is written but not yet
                                   // in the list.
                                   --c.pendingConversions;
                                   if (entry)
                                       c.showTake (*entry);
                                   else if (! result.notAJournal && journal.existsAsFile())
                                       c.leftJournals.push_back (journal);
                                   if (c.hooks.setStatus)
                                   {
                                       // A known cause leads the message: with the take written,
                                       // it also gives the length kept and the name; otherwise it
                                       // says the journal will be recovered later. Without a
                                       // cause, the take counts as saved only if both the
                                       // conversion and the journal succeeded.
                                       if (const auto head = causeText (failure); head.isNotEmpty())
                                           c.hooks.setStatus (result.ok ? head + keptUntilText + takelist::lengthText (keptSeconds)
                                                                              + ": " + result.take.getFileNameWithoutExtension()
                                                                        : head + juce::String::fromUTF8 (recoverLaterText));
                                       else
                                           c.hooks.setStatus (result.ok && journalOk
                                                                  ? savedText + result.take.getFileNameWithoutExtension()
                                                                  : juce::String (saveFailedText));
                                   }
                                   c.notify();
                                   c.refreshList();
                               });
                     });
}

//==============================================================================
bool TakesService::rename (const TakeEntry& take, const juce::String& newName)
{
    if (take.file == playingFile && playback.isPlaying())
        stopPlayback();
    // A copy, because take may refer to an entry of the list, whose file is overwritten below.
    const auto old = take.file;
    juce::File renamed;
    const bool ok = takelist::rename (old, newName, &renamed);
    if (ok && renamed != juce::File())
        for (auto& t : takes)
            if (t.file == old)
            {
                // The list shows the new name at once; the next scan finds the file unchanged.
                t.file = renamed;
                t.name = renamed.getFileNameWithoutExtension();
                t.modified = renamed.getLastModificationTime();
                notify();
                break;
            }
    refreshList();
    return ok;
}

bool TakesService::remove (const TakeEntry& take)
{
    // Ends playback of this very take before its file goes; playback of another take carries on.
    if (take.file == playingFile && playback.isPlaying())
        stopPlayback();
    const auto file = take.file; // take may be an entry of the list
    const bool ok = takelist::remove (file);
    if (ok)
    {
        takes.erase (std::remove_if (takes.begin(), takes.end(), [&] (const TakeEntry& t) { return t.file == file; }),
                     takes.end());
        notify();
    }
    refreshList();
    return ok;
}

//==============================================================================
bool TakesService::play (const TakeEntry& take)
{
    if (take.damaged || recorder.isRecording())
        return false;
    // Must run before the settings are saved below. If the user's tempo is 120 and a take at 90 is
    // playing, saving first would store 90 as the tempo to return to.
    stopPlayback();

    const double rate = engine.getSampleRate();
    std::optional<MidiPerformance> performance;
    {
        // The inner block closes the file as soon as it has been parsed. A file that can't be
        // opened or read ends the call before any engine setting is saved or changed.
        const auto in = takefiles::openForReading (take.file, takefiles::maxTakeBytes);
        if (in == nullptr)
            return false;
        performance = readMidiPerformance (*in, rate);
    }
    if (! performance)
        return false;

    const auto& info = take.info;
    // Also marks playback as in force: stopPlayback, updateTimer and the timer test it. The values
    // are positional and several neighbours are bools, so a changed order could compile and still
    // restore the wrong switches.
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
        // Song time at the file's first moment. fileStart is in real seconds, so the speed scales
        // it: songStart 10, fileStart 2 and speed 0.5 give 10 - 1 = 9. A negative result means the
        // file begins before the song does: songStart 0.2 with the same values gives -0.8, and
        // dividing by the speed makes that a wait of 1600 ms.
        const double atFileStart = info.songStart - info.fileStart * info.speed;
        if (atFileStart >= 0.0)
        {
            engine.seekSong (atFileStart);
            engine.resumeSong();
        }
        else
        {
            juce::WeakReference<TakesService> self (this);
            const auto file = take.file;
            juce::Timer::callAfterDelay ((int) std::lround (-atFileStart / info.speed * 1000.0),
                                         [self, file]
                                         {
                                             // The delayed call can't be withdrawn, so it checks
                                             // that the service lives, that something is playing
                                             // and that it is still this take.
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
    // Switched off first so that switching it on is a fresh start, even if it was already running.
    engine.setMetronomeOn (false);
    engine.setMetronomeOn (info.metronomeOn);

    playingFile = take.file;
    playback.start (std::move (*performance), rate);
    startTimer (50);
    notify();
    return true;
}

void TakesService::stopPlayback()
{
    if (! beforePlayback)
        return;
    playback.stop();
    restoreAfterPlayback();
}

// Gives the engine back its settings, both after stopPlayback() and when the take ends by itself.
// beforePlayback is emptied before any hook runs, so a hook that calls stopPlayback() returns at
// once, and updateTimer() no longer counts playback as a reason to keep ticking.
void TakesService::restoreAfterPlayback()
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
    if (hooks.restoreTransport)
        hooks.restoreTransport();
    playingFile = juce::File();
    updateTimer();
    notify();
}

// One timer of 20 ticks a second serves playback, export and recording, and stops when none of
// them needs it. A take that ends during an export therefore leaves it running.
void TakesService::updateTimer()
{
    if (beforePlayback || exporting.load() || recorder.isRecording())
    {
        if (! isTimerRunning())
            startTimer (50);
    }
    else
    {
        stopTimer();
    }
}

void TakesService::timerCallback()
{
    // A failed write of the journal stops the take now, not at "Grabar".
    if (recorder.writeFailed())
        stopRecording();
    if (beforePlayback && ! playback.isPlaying())
        restoreAfterPlayback();
    if (exporting.load())
    {
        // The worker writes its progress to the shared state, and each tick copies it here for the
        // interface. The job holds its own copy of the exportState pointer, so it need not reach
        // through the service.
        exportProgress = exportState->progress.load();
        notify();
    }
    updateTimer();
}

//==============================================================================
bool TakesService::startExport (const TakeEntry& take, const juce::File& out)
{
    if (take.damaged || exporting.load() || ! exporter)
        return false;

    // blockSize, songOverride and maxSeconds keep their defaults: blocks of 256, the song the take
    // names and at most six hours.
    TakeRenderJob job;
    job.take = take.file;
    job.out = out;
    job.format = takeexport::formatFor (out);
    job.sampleRate = engine.getSampleRate() > 0.0 ? engine.getSampleRate() : 48000.0;
    job.kitFolder = hooks.kitFolder ? hooks.kitFolder() : juce::File();
    // The map, the pedal switch and the volumes as they are now.
    MidiMap map;
    // Copies the live map key by key from its atomic slots. Keys without a valid piece stay as a
    // new MidiMap has them, so the job's default map does not fill in keys the user left
    // unassigned.
    for (int key = 0; key < mapKeyCount; ++key)
        if (const auto id = noteentry::piece (engine.noteMap()[(size_t) key].load()); piece::isValid (id))
            map[key] = id;
    job.map = map;
    job.hiHatCC4 = engine.isHiHatCC4();
    job.drumVolume = engine.getMasterVolume();
    job.musicVolume = engine.getMusicVolume();
    job.metronomeVolume = engine.getClickVolume();
    // The mix of the live engine as it is now, as plain values: the job reads nothing of
    // the live engine, which may be gone before the job is (at exit).
    job.setUpMix = [mix = engine.mix().load(), choke = engine.isCymbalChoke()] (SessionCore& offline)
    {
        auto& control = offline.getEngineControl();
        control.setMix (mix);
        control.setCymbalChoke (choke);
    };

    // Set before the job is queued, so a second export is refused until the posted result clears
    // it.
    exporting = true;
    exportCancel = false;
    exportProgress = 0.0;
    exportState->progress = 0.0;
    exportingName = take.name;
    updateTimer();
    exportWorker.add ([self = juce::WeakReference<TakesService> (this), job, state = exportState,
                       render = exporter] (const std::atomic<bool>& cancelled)
                   {
                       TakeRenderReport report;
                       bool stopped = false;
                       const auto error = render (job, report,
                                                  [&state, &cancelled, &stopped] (double p)
                                                  {
                                                      state->progress = p;
                                                      // Remembered outside the renderer because it returns
                                                      // an error text both when it is stopped and when it
                                                      // fails; this flag lets the status tell a cancelled
                                                      // export from a failed one.
                                                      stopped = state->cancel.load() || cancelled.load();
                                                      return ! stopped;
                                                  });
                       const auto out = job.out;
                       postToService (self, [error, out, stopped] (TakesService& c)
                             {
                                 // The timer is not stopped here; its next tick finds nothing
                                 // exporting and stops it, unless playback or recording still
                                 // needs it.
                                 c.exporting = false;
                                 c.exportProgress = error.isEmpty() ? 1.0 : 0.0;
                                 if (c.hooks.setStatus)
                                     c.hooks.setStatus (error.isEmpty() ? exportedText + out.getFileName()
                                                        : stopped ? juce::String (exportCancelledText)
                                                                  : juce::String (exportFailedText));
                                 c.notify();
                             });
                   });
    notify();
    return true;
}
