#pragma once

#include "engine/EngineEvents.h"
#include "practice/Calibration.h"
#include "practice/Exercises.h"
#include "practice/PracticeHistory.h"
#include "practice/TakeEvent.h"
#include "practice/TimingTake.h"
#include "practice/chart/LiveChart.h"
#include "ui/practice/ChartFigures.h"
#include "ui/practice/ChartLanes.h"
#include "ui/practice/PracticeLayout.h"
#include "ui/practice/PracticeTakes.h"
#include "ui/practice/TimingPlots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

class SessionCore;
class TransportModel;

/** The "Practicar" page: it listens to the drummer and tells how they played against the
    metronome. Hits and beats come from the engine's events (through the session's hub); the
    metronome, the tempo and "Tap Tempo" are the session's transport model, which the play
    page's tempo and loop window shows too. Message thread only. */
class PracticePage : public juce::Component, private juce::Timer
{
public:
    enum class Exercise
    {
        libre = 1,
        clicIntermitente = 2,
        subirTempo = 3,
    };

    /** historyFile: where the takes are kept ("practice-history.json" in the data folder). */
    PracticePage (SessionCore& session, juce::File historyFile);
    ~PracticePage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One engine event, as the hub hands it (public for tests that feed events). */
    void handleEngineEvent (const EngineEvent& e);

    /** "Empezar" / "Terminar". */
    void startTake();
    void finishTake();
    bool isTakeRunning() const noexcept { return take.isRunning(); }

    /** "Calibrar". */
    void startCalibration();
    bool isCalibrating() const noexcept { return calibration.isRunning(); }

    const practice::TimingTake& getTake() const noexcept { return take; }
    const practice::PracticeHistory& getHistory() const noexcept { return history; }
    double getCompensationMs() const noexcept { return compensation.getValue(); }
    juce::String getStatusText() const { return status.getText(); }

    /** Waits for the settings writer to have saved the history (tests). */
    static void flushHistory();

    /** The area kept for the takes' "Grabar" button and list "Tomas", in page coordinates. */
    juce::Rectangle<int> getTakesArea() const noexcept { return layout.takes; }
    PracticeTakes& getTakesPanel() noexcept { return takesPanel; }

    // Controls (public for tests and the takes' neighbours).
    juce::TextButton startButton { "Empezar" };
    juce::ComboBox exercise;
    juce::ComboBox subdivision;
    juce::ToggleButton metronomeToggle { "Metronomo" };
    juce::TextButton tempoDown { "-" }, tempoUp { "+" };
    juce::Label tempoLabel;
    juce::TextButton tapButton { "Tap Tempo" };
    juce::TextButton calibrateButton { "Calibrar" };
    juce::Label compensationLabel;
    juce::Slider compensation;
    juce::Label status;
    /** The chart's difficulty, shown while the song has a chart: "Experto" (default),
        "Difícil", "Medio", "Fácil". */
    juce::ComboBox difficulty;

    // "Clic intermitente".
    juce::Label barsOnLabel, barsOffLabel;
    juce::Slider barsOn, barsOff;
    // "Subir tempo".
    juce::Label rampFromLabel, rampStepLabel, rampEveryLabel, rampToLabel;
    juce::Slider rampFrom, rampStep, rampEvery, rampTo;
    juce::ToggleButton onlyIfPrecise { "solo si preciso" };
    juce::Slider maxSpread;

    /** The chart run's figures for a take that ends now (the takes ask when "Grabar" stops):
        none when no run went along the take. */
    std::optional<TakeInfo::ChartScore> chartScoreForTake();

    /** The song's chart as the page scores it (no chart: the click coach only). */
    const chart::LiveChart& getLiveChart() const noexcept { return liveChart; }
    bool showsChart() const noexcept { return liveChart.hasChart(); }
    /** The song the chart shown (or asked for) belongs to, and whether its reading is done. */
    const juce::File& getChartSong() const noexcept { return chartSong; }
    bool isChartPending() const noexcept { return chartPending; }
    const chartfigures::Panel& getChartPanel() const noexcept { return chartPanel; }
    chartlanes::ChartLanes& getLanes() noexcept { return lanes; }
    /** The song folder of the current song has drum stems ("Sin batería" applies). */
    bool songHasDrumStems() const noexcept { return drumStems; }

    /** What the page paints, gathered for one paint call; the benchmark builds one too. */
    struct View
    {
        const practice::TimingTake* take = nullptr;
        const practice::TimingFigures* all = nullptr;
        const practice::TimingFigures* heard = nullptr; // "Clic intermitente" only
        const practice::TimingFigures* silent = nullptr;
        const std::vector<std::pair<int, practice::TimingFigures>>* pieces = nullptr;
        const std::vector<practice::ProgressPoint>* progress = nullptr;
        const std::vector<practice::TimingHit>* recent = nullptr; // the strip's hits
        const std::array<int, 10>* lastZones = nullptr; // by piece: the zone its last hit struck
        int pointsPerBeat = 4;
        bool running = false;
        const chartfigures::Panel* chart = nullptr; // a song's chart: its figures instead of the click's
    };
    static void paintView (juce::Graphics& g, const PracticeLayout& layout, const View& view,
                           practiceplots::Layer layer = practiceplots::Layer::all);

    /** What paint shows now: the running or last take, as its own exercise. */
    View currentView() const;

    /** The exercise of the running take, or of the last one. */
    Exercise getTakeExercise() const noexcept { return takeExercise; }

    /** The part of the page that never changes (background, wells, titles, axes), which the
        page keeps as a picture of its size. */
    static void paintFixed (juce::Graphics& g, const PracticeLayout& layout, juce::Rectangle<int> page,
                            bool withChart = false);

private:
    /** The page's refresh, on the session's clock while the page shows. */
    void timerCallback() override;
    void visibilityChanged() override;
    void exerciseChanged();
    void refreshFigures();
    void refreshTempo();
    void barEnded (std::int64_t bar);
    void setTempo (int bpm);
    void setMetronome (bool on);
    void applyClickPattern();
    Exercise currentExercise() const;
    juce::String exerciseName (Exercise which) const;
    void saveHistory();
    void shareScoring();
    void showOptions();

    // The song's chart: read off the message thread when the song or the difficulty changes.
    struct ChartRead;
    void followChartSong();
    void requestChart();
    void chartRead (const ChartRead& result);
    void refreshLanes();
    /** The lanes point into the live chart: after anything that may replace its pass. */
    void keepLanesCurrent();
    void refreshChartPanel();
    chart::Difficulty currentDifficulty() const;

    SessionCore& session;
    TransportModel& transport;
    juce::File historyFile;
    int listenerId = 0;
    int transportListenerId = 0;
    int refreshClientId = 0; // 0 while hidden

    practice::TimingTake take;
    Exercise takeExercise = Exercise::libre; // of the running or last take
    practice::TimingGrid calibrationGrid;
    practice::Calibration calibration;
    practice::TempoRamp ramp;
    bool calibrationStartedMetronome = false;

    practice::PracticeHistory history;

    // What paint shows, refreshed when hits come.
    practice::TimingFigures allFigures, heardFigures, silentFigures;
    std::vector<std::pair<int, practice::TimingFigures>> pieceFigures;
    std::vector<practice::ProgressPoint> progress;
    std::array<int, 10> lastZones {}; // by piece, the zone of its last hit (zone::main, rim, ...)
    bool dirty = true;

    PracticeLayout layout;
    juce::Image fixedLayer; // paintFixed at the page's size, made when it is laid out

    // The takes' "Grabar", "Tomas" and their last takes, in the area kept for them.
    PracticeTakes takesPanel;

    chart::LiveChart liveChart;
    chartlanes::ChartLanes lanes;
    chartfigures::Panel chartPanel;
    juce::File chartSong;     // the song whose chart was asked for last
    int chartDifficultyAsked = -1;
    int chartRequest = 0;     // the answer of the latest request only is taken
    bool chartPending = false;
    bool chartPanelDirty = false;
    bool drumStems = false;
    bool runEndedWhileRecording = false; // "Terminar" while "Grabar" recorded: the take keeps the run
    juce::ThreadPool chartReader { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticePage)
};
