#pragma once

#include "engine/SongClock.h"
#include "practice/TakeList.h"
#include "practice/TakePlayback.h"
#include "practice/TakeRecorder.h"
#include "practice/TakeWorker.h"
#include "session/TakeExport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

class EngineControl;
class EngineEventHub;

/** The takes, without controls, owned by the session for both pages: "Grabar" starts and ends a take (the
    recorder follows the engine's events), the journal becomes the take file on a worker
    thread, the journals a crash left are recovered at start, a take is played back through
    the engine, and exported offline on a worker thread. Message thread; every result from
    a worker comes back as a message and is dropped when the service is gone.

    Three workers: one reads the list, one turns journals into takes, one exports; none
    waits for another. A failed write of the journal (a full disk) stops the recording at
    once and says so; the take keeps what reached the disk.

    It reaches the rest of the program through Hooks, so it can be driven without a window:
    the session gives those it answers itself (the song, the kit, the map), the play page
    those of its controls (setPageHooks). */
class TakesService : private juce::Timer
{
public:
    struct Hooks
    {
        std::function<void (const juce::String&)> setStatus;
        /** The song the player has loaded (empty when none) and its title. */
        std::function<juce::File()> songFile;
        std::function<juce::String()> songTitle;
        /** Loads a song into the player as the page does (the row shows it). */
        std::function<bool (const juce::File&)> loadSong;
        /** The kit folder (empty: the built-in kit), for exports. */
        std::function<juce::File()> kitFolder;
        /** Called whenever recording, playback, the list or an export changes. */
        std::function<void()> changed;
        /** The drummer's MIDI map, which the takes' figures are scored through. */
        std::function<MidiMap()> midiMap;
        /** After a take played: the transport's values into the engine again, so that what
            the pages changed while it played is what sounds (the session's transport). */
        std::function<void()> restoreTransport;
    };

    TakesService (EngineControl& engine, EngineEventHub& events, juce::File folder, Hooks hooks);
    ~TakesService() override;

    /** The play page's hooks (status line, song loading, its refresh); empty functions while
        no page is there. */
    void setPageHooks (std::function<void (const juce::String&)> setStatus,
                       std::function<bool (const juce::File&)> loadSong, std::function<void()> changed);

    /** Turns journals left by a crash into takes, on the worker; "Toma recuperada: <name>". */
    void recoverJournals();

    //==============================================================================
    // Recording.
    void toggleRecording();
    bool isRecording() const noexcept { return recorder.isRecording(); }

    /** Asked when a take ends (after the engine's events up to then were handed out): the
        practice page's chart score to keep with the take, none when no chart run went. */
    using ChartScoreSource = std::function<std::optional<TakeInfo::ChartScore>()>;
    void setChartScoreSource (ChartScoreSource source) { chartScoreSource = std::move (source); }

    /** The song's run as the engine's songClock events told it: a take's song start comes
        from it, exact to the frame, instead of the polled position. */
    const SongClock& getSongClock() const noexcept { return songClock; }
    /** Seconds since "Grabar", while recording. */
    double recordingSeconds() const;

    //==============================================================================
    // The list.
    const std::vector<TakeEntry>& getTakes() const noexcept { return takes; }
    /** Reads the folder again (on the worker); changed() when done. */
    void refreshList();
    bool isConverting() const noexcept { return pendingConversions.load() > 0; }

    /** The drummer's grid and compensation (the practice page's), which the takes' figures
        are scored with; a change reads the list again. */
    void setScoring (practice::Subdivision subdivision, double compensationMs);

    bool rename (const TakeEntry& take, const juce::String& newName);
    bool remove (const TakeEntry& take);

    //==============================================================================
    // Playback.
    bool play (const TakeEntry& take);
    void stopPlayback();
    bool isPlaying() const noexcept { return playback.isPlaying(); }
    const juce::File& playingTake() const noexcept { return playingFile; }

    //==============================================================================
    // Export.
    /** What renders an export: the offline render is a layer above the session, so the
        program hands it in (render/TakeRender's takerender::render). */
    void setExporter (TakeExporter exporterToUse) { exporter = std::move (exporterToUse); }
    /** Starts exporting take to out (".flac": FLAC 24-bit, else WAV 32-bit float); false
        while another export runs, for a damaged take or without an exporter. */
    bool startExport (const TakeEntry& take, const juce::File& out);
    void cancelExport() noexcept { exportCancel = true; }
    bool isExporting() const noexcept { return exporting.load(); }
    /** 0..1 while exporting; the progress bar shows it. */
    double& exportProgressValue() noexcept { return exportProgress; }
    juce::String exportName() const { return exportingName; }

    const juce::File& getFolder() const noexcept { return folder; }
    TakeRecorder& getRecorder() noexcept { return recorder; }

    /** Grows with every change that changed() reports: views that poll compare it. */
    int getVersion() const noexcept { return version; }

    static constexpr const char* saveFailedText = "No se pudo guardar la toma";
    static constexpr const char* recoveredText = "Toma recuperada: ";
    static constexpr const char* savedText = "Toma guardada: ";
    static constexpr const char* exportedText = "Toma exportada: ";
    static constexpr const char* exportFailedText = "No se pudo exportar la toma";
    static constexpr const char* exportCancelledText = "Exportacion cancelada";
    /** The recording stopped by itself: a write to the disk failed. The cause comes first:
        the status line is short. */
    static constexpr const char* diskFullText = "Disco lleno";
    static constexpr const char* writeFailedText = "Error del disco";
    static constexpr const char* tooLongText = "Toma demasiado larga";
    /** At once: "<cause>: grabación detenida". */
    static constexpr const char* stoppedSuffix = ": grabación detenida";
    /** Then, when the take is written: "<cause>: toma guardada hasta 1:23: <name>". */
    static constexpr const char* keptUntilText = ": toma guardada hasta ";
    /** Or, when there is no room for the take either; it is written when the list is read
        again (opening "Tomas") or at the next start. */
    static constexpr const char* recoverLaterText = ": grabación detenida; libera espacio";

    /** The cause of a recording stopped for failure (empty for none). */
    static juce::String causeText (TakeJournalWriter::Failure failure);

private:
    void timerCallback() override;
    void updateTimer();
    void stopRecording();
    void convertInBackground (const TakeRecorder::Stopped& stopped, double keptSeconds,
                              std::optional<TakeInfo::ChartScore> chartScore);
    std::optional<TakeInfo::ChartScore> currentChartScore() const;
    void convertLeftJournals();
    void showTake (const TakeEntry& entry);
    static void postToService (juce::WeakReference<TakesService> self, std::function<void (TakesService&)> fn);
    void notify();
    void restoreAfterPlayback();
    practice::ScoringOptions scoringOptions() const;

    EngineControl& engine;
    EngineEventHub& events;
    juce::File folder;
    Hooks hooks;
    int listenerId = 0;

    TakeRecorder recorder;
    SongClock songClock;
    ChartScoreSource chartScoreSource;
    double recordingStartMs = 0.0;
    std::vector<TakeEntry> takes;
    practice::ScoringOptions scoring; // its map comes from the hook when a job starts
    bool rescoreAll = false;          // the scoring changed: the next scan reads every take again
    std::atomic<int> pendingConversions { 0 };
    /** Journals of stopped takes that could not be written (a full disk), tried again. */
    std::vector<juce::File> leftJournals;
    int version = 0;

    TakePlayback playback;
    juce::File playingFile;
    struct Saved
    {
        bool metroOn = false, metroFollow = false, accent = true, keepPitch = false;
        int bpm = 120, beatsPerBar = 4;
        double speed = 1.0;
    };
    std::optional<Saved> beforePlayback;

    TakeExporter exporter;
    std::atomic<bool> exporting { false };
    /** What an export's job shares with the service: it may outlive it. */
    struct ExportState
    {
        std::atomic<bool> cancel { false };
        std::atomic<double> progress { 0.0 };
    };
    std::shared_ptr<ExportState> exportState = std::make_shared<ExportState>();
    std::atomic<bool>& exportCancel = exportState->cancel;
    double exportProgress = 0.0;
    juce::String exportingName;

    /** Scans of the list: a result is shown only when no later scan was asked for. */
    int scanRequests = 0;
    std::shared_ptr<std::atomic<bool>> scanQueued = std::make_shared<std::atomic<bool>> (false);

    // Last: they go first. Their jobs own what they use; a conversion is never dropped.
    TakeWorker listWorker { "Takes list" };
    TakeWorker storeWorker { "Takes store", 10000, true };
    // An export is cancelled when the controller goes and stops within a few blocks; one
    // held up by a disk that does not answer is left to end on its own, never holding the
    // program's exit (its job owns a copy of the mix, nothing of the live engine).
    TakeWorker exportWorker { "Take export", 3000 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TakesService)
};
