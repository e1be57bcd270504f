#pragma once

#include "practice/TakeList.h"
#include "practice/TakePlayback.h"
#include "practice/TakeRecorder.h"
#include "practice/TakeRender.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class EngineControl;
class EngineEventHub;

/** The takes of the play page, without controls: "Grabar" starts and ends a take (the
    recorder follows the engine's events), the journal becomes the take file on a worker
    thread, the journals a crash left are recovered at start, a take is played back through
    the engine, and exported offline on a worker thread. Message thread; every result from
    a worker comes back as a message and is dropped when the controller is gone.

    The page reaches it through Hooks, so it can be driven without a window. */
class TakesController : private juce::Timer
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
    };

    TakesController (EngineControl& engine, EngineEventHub& events, juce::File folder, Hooks hooks);
    ~TakesController() override;

    /** Turns journals left by a crash into takes, on the worker; "Toma recuperada: <name>". */
    void recoverJournals();

    //==============================================================================
    // Recording.
    void toggleRecording();
    bool isRecording() const noexcept { return recorder.isRecording(); }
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
    /** Starts exporting take to out (".flac": FLAC 24-bit, else WAV 32-bit float). */
    bool startExport (const TakeEntry& take, const juce::File& out);
    void cancelExport() noexcept { exportCancel = true; }
    bool isExporting() const noexcept { return exporting.load(); }
    /** 0..1 while exporting; the progress bar shows it. */
    double& exportProgressValue() noexcept { return exportProgress; }
    juce::String exportName() const { return exportingName; }

    const juce::File& getFolder() const noexcept { return folder; }

    /** Grows with every change that changed() reports: views that poll compare it. */
    int getVersion() const noexcept { return version; }

    static constexpr const char* saveFailedText = "No se pudo guardar la toma";
    static constexpr const char* recoveredText = "Toma recuperada: ";
    static constexpr const char* savedText = "Toma guardada: ";
    static constexpr const char* exportedText = "Toma exportada: ";
    static constexpr const char* exportFailedText = "No se pudo exportar la toma";
    static constexpr const char* exportCancelledText = "Exportacion cancelada";

private:
    void timerCallback() override;
    void convertInBackground (const juce::File& journal, bool journalOk);
    void post (std::function<void (TakesController&)> fn);
    void notify();
    void restoreAfterPlayback();
    practice::ScoringOptions scoringOptions() const;

    EngineControl& engine;
    EngineEventHub& events;
    juce::File folder;
    Hooks hooks;
    int listenerId = 0;

    TakeRecorder recorder;
    double recordingStartMs = 0.0;
    std::vector<TakeEntry> takes;
    practice::ScoringOptions scoring; // its map comes from the hook when a job starts
    std::atomic<int> pendingConversions { 0 };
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

    std::atomic<bool> exporting { false };
    std::atomic<bool> exportCancel { false };
    double exportProgress = 0.0;
    std::atomic<double> workerProgress { 0.0 };
    juce::String exportingName;

    // Last: the worker's jobs finish before anything they touch goes.
    juce::ThreadPool worker { 1 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TakesController)
};
