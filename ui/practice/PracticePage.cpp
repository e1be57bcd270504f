#include "ui/practice/PracticePage.h"

#include "core/PieceModel.h"
#include "core/SettingsFile.h"
#include "core/SettingsWriter.h"
#include "engine/EngineControl.h"
#include "engine/SongFolder.h"
#include "midi/Articulation.h"
#include "session/SessionCore.h"
#include "theme/Theme.h"
#include "ui/ControlCallbacks.h"
#include "ui/practice/TimingPlots.h"

#include <cmath>

namespace pal = studio::palette;
using practiceplots::signedMs;

namespace
{
constexpr int stripHits = 32; // "Últimos golpes"

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

void numberBox (juce::Slider& s, double lo, double hi, double step, double value, const juce::String& suffix = {})
{
    s.setSliderStyle (juce::Slider::IncDecButtons);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 48, 28);
    s.setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
    s.setRange (lo, hi, step);
    s.setValue (value, juce::dontSendNotification);
    s.setTextValueSuffix (suffix);
}

void caption (juce::Label& l, const juce::String& text)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (studio::themeFont (15.0f));
    l.setColour (juce::Label::textColourId, juce::Colour (pal::textDim));
    l.setJustificationType (juce::Justification::centredRight);
}

juce::String percent (double p)
{
    return juce::String (juce::roundToInt (p)) + " %";
}

// How far the lanes look ahead and behind, in seconds as heard: at a lower speed the same
// stretch holds less of the song, so the notes come down at the same pace on the screen.
constexpr double lanesAheadSeconds = 2.2;
constexpr double lanesBehindSeconds = 0.3;
} // namespace

/** What the chart reader found for a song. */
struct PracticePage::ChartRead
{
    bool songFolder = false;
    bool hasChartFile = false;
    bool drumStems = false;
    std::shared_ptr<const chart::DrumChart> chart;
    juce::String error;
};

PracticePage::PracticePage (SessionCore& sessionToUse, juce::File file)
    : session (sessionToUse),
      transport (session.getTransport()),
      historyFile (std::move (file)),
      takesPanel (session.getTakes())
{
    startButton.getProperties().set (studio::Theme::styleProperty, 1);
    startButton.setColour (juce::TextButton::buttonColourId, juce::Colour (pal::light));
    startButton.setColour (juce::TextButton::textColourOffId, juce::Colour (pal::ink));
    startButton.onClick = [this] { take.isRunning() ? finishTake() : startTake(); };

    exercise.addItem ("Libre", (int) Exercise::libre);
    exercise.addItem ("Clic intermitente", (int) Exercise::clicIntermitente);
    exercise.addItem ("Subir tempo", (int) Exercise::subirTempo);
    exercise.setSelectedId ((int) Exercise::libre, juce::dontSendNotification);
    exercise.onChange = [this] { exerciseChanged(); };

    for (auto s : { practice::Subdivision::negras, practice::Subdivision::corcheas, practice::Subdivision::tresillos,
                    practice::Subdivision::semicorcheas })
        subdivision.addItem (practice::subdivisionLabel (s), (int) s);
    subdivision.setSelectedId ((int) practice::Subdivision::semicorcheas, juce::dontSendNotification);
    subdivision.onChange = [this] {
        take.getGrid().setSubdivision ((practice::Subdivision) std::max (1, subdivision.getSelectedId()));
        saveHistory();
        shareScoring();
    };

    // The session's transport does the work: one metronome, one tempo for both pages.
    metronomeToggle.onClick = [this] { setMetronome (metronomeToggle.getToggleState()); };
    tempoDown.onClick = [this] { setTempo (transport.getBpm() - 1); };
    tempoUp.onClick = [this] { setTempo (transport.getBpm() + 1); };
    tapButton.onClick = [this] { transport.tap (juce::Time::getMillisecondCounterHiRes()); };
    tempoLabel.setJustificationType (juce::Justification::centred);
    tempoLabel.setFont (studio::themeFont (20.0f));

    calibrateButton.setTooltip (utf8 ("16 clics: toca la caja con ellos; la mediana es tu latencia"));
    calibrateButton.onClick = [this] { calibration.isRunning() ? (void) 0 : startCalibration(); };
    caption (compensationLabel, utf8 ("Compensación (ms)"));
    numberBox (compensation, -200.0, 200.0, 0.5, 0.0);
    compensation.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 28);
    compensation.onValueChange = [this] {
        take.getGrid().setCompensationMs (compensation.getValue());
        saveHistory();
        shareScoring();
    };

    difficulty.addItem ("Experto", 1 + (int) chart::Difficulty::expert);
    difficulty.addItem (utf8 ("Difícil"), 1 + (int) chart::Difficulty::hard);
    difficulty.addItem ("Medio", 1 + (int) chart::Difficulty::medium);
    difficulty.addItem (utf8 ("Fácil"), 1 + (int) chart::Difficulty::easy);
    difficulty.setSelectedId (1 + (int) chart::Difficulty::expert, juce::dontSendNotification);
    difficulty.setTooltip (utf8 ("La dificultad de la partitura"));
    difficulty.onChange = [this] { requestChart(); };
    addChildComponent (difficulty);
    addChildComponent (lanes);

    status.setFont (studio::themeFont (16.0f));
    status.setColour (juce::Label::textColourId, juce::Colour (pal::textDim));
    status.setJustificationType (juce::Justification::centredRight);

    caption (barsOnLabel, "Con clic");
    caption (barsOffLabel, "Sin clic");
    numberBox (barsOn, 1, 8, 1, 2, " c.");
    numberBox (barsOff, 1, 8, 1, 2, " c.");
    barsOn.onValueChange = barsOff.onValueChange = [this] { applyClickPattern(); };

    caption (rampFromLabel, "Desde");
    caption (rampStepLabel, "+");
    caption (rampEveryLabel, "cada");
    caption (rampToLabel, "hasta");
    numberBox (rampFrom, 30, 300, 1, 80);
    numberBox (rampStep, 1, 20, 1, 5);
    numberBox (rampEvery, 1, 16, 1, 4, " c.");
    numberBox (rampTo, 30, 300, 1, 140);
    numberBox (maxSpread, 2, 50, 1, 15, " ms");
    onlyIfPrecise.setTooltip (utf8 ("Sube solo si la dispersión de esos compases no pasó del máximo"));

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &startButton, &exercise, &subdivision, &metronomeToggle, &tempoDown, &tempoLabel, &tempoUp, &tapButton,
             &calibrateButton, &compensationLabel, &compensation, &status, &barsOnLabel, &barsOn, &barsOffLabel,
             &barsOff, &rampFromLabel, &rampFrom, &rampStepLabel, &rampStep, &rampEveryLabel, &rampEvery,
             &rampToLabel, &rampTo, &onlyIfPrecise, &maxSpread, &takesPanel })
        addAndMakeVisible (c);

    // The history, and the page's own settings kept with it.
    auto read = practice::readHistory (historyFile);
    if (read.damaged)
    {
        settings::keepBackupCopy (historyFile);
        status.setText (utf8 ("El historial estaba dañado: guardado como .bak, empieza uno nuevo"),
                        juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, juce::Colour (pal::red));
    }
    history = std::move (read.history);
    compensation.setValue (history.compensationMs, juce::dontSendNotification);
    subdivision.setSelectedId (history.subdivision, juce::dontSendNotification);
    take.getGrid().setCompensationMs (compensation.getValue());
    take.getGrid().setSubdivision ((practice::Subdivision) std::max (1, subdivision.getSelectedId()));
    calibrationGrid.setSubdivision (practice::Subdivision::negras);
    take.onBarEnded = [this] (std::int64_t bar) { barEnded (bar); };
    take.keepRecentHits (stripHits);
    shareScoring();

    listenerId = session.getEngineEvents().addListener ([this] (const EngineEvent& e) { handleEngineEvent (e); });
    transportListenerId = transport.addListener ([this] { refreshTempo(); });
    session.getTakes().setChartScoreSource ([this] { return chartScoreForTake(); });

    showOptions();
    refreshTempo();
    refreshFigures();
    followChartSong();
}

PracticePage::~PracticePage()
{
    chartReader.removeAllJobs (true, 3000);
    session.getTakes().setChartScoreSource (nullptr);
    controlcallbacks::disconnect (*this); // a text box being edited commits as it goes
    if (refreshClientId != 0)
        session.getRefreshClock().removeClient (refreshClientId);
    transport.removeListener (transportListenerId);
    session.getEngineEvents().removeListener (listenerId);
    if (take.isRunning())
        finishTake();
    // Leave the click as the play page knows it.
    session.getEngineControl().setClickBarsOff (0);
}

void PracticePage::flushHistory()
{
    settingswriter::flush();
}

//==============================================================================
void PracticePage::handleEngineEvent (const EngineEvent& e)
{
    const double rate = session.getEngineControl().getSampleRate();
    take.getGrid().setSampleRate (rate);
    calibrationGrid.setSampleRate (rate);
    liveChart.setSampleRate (rate);
    if (e.kind == EngineEvent::Kind::songClock || e.kind == EngineEvent::Kind::hit)
    {
        liveChart.handle (e);
        keepLanesCurrent(); // a new pass replaces the scorer the lanes point at
    }

    if (e.kind == EngineEvent::Kind::beat)
    {
        take.handle (e);
        calibrationGrid.addBeat ({ e.frame, e.beat, e.beatsPerBar, (double) e.bpm, e.audible });
        if (calibration.isRunning() && e.audible && calibration.beat())
        {
            if (const auto median = calibration.result())
            {
                compensation.setValue (std::round (*median * 2.0) / 2.0, juce::sendNotificationSync);
                status.setText (utf8 ("Calibrado: compensación ") + signedMs (*median),
                                juce::dontSendNotification);
            }
            else
                status.setText (utf8 ("Pocos golpes para calibrar: toca la caja con cada clic"), juce::dontSendNotification);
            if (calibrationStartedMetronome)
                setMetronome (false);
        }
        dirty = true;
    }
    else if (e.kind == EngineEvent::Kind::hit)
    {
        if (piece::isValid (e.piece))
            lastZones[(size_t) e.piece] = e.zone;
        if (calibration.isRunning())
            if (const auto p = calibrationGrid.place (e.frame))
                calibration.hit (p->offsetMs);
        take.addHit (e.frame, e.piece, e.velocity);
        dirty = true;
    }
}

void PracticePage::startTake()
{
    calibration.cancel();
    // The on/off bars count from the run's first beat; the beats the engine reported before
    // "Empezar" are handled now, so the take's first beat is one played after it.
    auto& engine = session.getEngineControl();
    engine.restartClickBars();
    engine.drainEvents (session.getEngineEvents());
    takeExercise = currentExercise();
    exercise.setEnabled (false); // a take is one exercise
    take.start();
    runEndedWhileRecording = false;
    liveChart.setOptions ({ 70.0, 25.0, compensation.getValue() });
    liveChart.start (engine.framesRendered());
    keepLanesCurrent();
    difficulty.setEnabled (false); // a run is scored on one chart
    if (takeExercise == Exercise::subirTempo)
    {
        ramp.restart ({ (int) rampFrom.getValue(), (int) rampStep.getValue(), (int) rampEvery.getValue(),
                        (int) rampTo.getValue(), onlyIfPrecise.getToggleState(), maxSpread.getValue() });
        setTempo (ramp.currentBpm());
    }
    applyClickPattern();
    // Along a chart the song is the time: the click is the drummer's choice.
    if (! liveChart.hasChart() && ! session.getEngineControl().isMetronomeOn()
        && ! session.getEngineControl().isMetronomeFollowsPlay())
        setMetronome (true);
    if (liveChart.hasChart())
        status.setText (utf8 ("Tocando con la partitura: cada golpe cuenta mientras suena la canción"),
                        juce::dontSendNotification);
    else if (session.getEngineControl().isMetronomeFollowsPlay())
        status.setText (utf8 ("Con \"Metronomo con Play\" la toma cuenta mientras suena la canción"), juce::dontSendNotification);
    else
        status.setText (utf8 ("Tocando: la toma cuenta desde el próximo clic"), juce::dontSendNotification);
    status.setColour (juce::Label::textColourId, juce::Colour (pal::textDim));
    startButton.setButtonText ("Terminar");
    dirty = true;
}

std::optional<TakeInfo::ChartScore> PracticePage::chartScoreForTake()
{
    // A run that goes, or one "Terminar" ended while the take was being recorded.
    const bool during = liveChart.isRunning() || (runEndedWhileRecording && session.getTakes().isRecording());
    if (! liveChart.hasChart() || liveChart.getScorer() == nullptr || ! during)
        return std::nullopt;
    liveChart.advanceToFrame (session.getEngineControl().framesRendered());
    refreshChartPanel();
    if (! chartPanel.scored)
        return std::nullopt;
    const auto& f = chartPanel.all;
    TakeInfo::ChartScore score;
    score.song = chartSong.getFullPathName();
    score.difficulty = chart::difficultyName ((chart::Difficulty) chartDifficultyAsked);
    score.notes = f.notes;
    score.hit = f.hit;
    score.missed = f.missed;
    score.extra = f.extra;
    score.meanMs = f.meanMs;
    score.spreadMs = f.spreadMs;
    return score;
}

void PracticePage::finishTake()
{
    runEndedWhileRecording = liveChart.isRunning() && session.getTakes().isRecording();
    take.stop();
    liveChart.stop();
    keepLanesCurrent();
    difficulty.setEnabled (true);
    refreshChartPanel();
    session.getEngineControl().setClickBarsOff (0);
    startButton.setButtonText ("Empezar");
    exercise.setEnabled (true);
    refreshFigures();

    std::optional<practice::ChartRun> run;
    if (chartPanel.scored && chartPanel.all.notes > 0)
    {
        const auto& f = chartPanel.all;
        run = practice::ChartRun { chartSong.getFullPathName(), chart::difficultyName ((chart::Difficulty) chartDifficultyAsked),
                                   f.notes, f.hit, f.missed, f.extra, f.meanMs, f.spreadMs };
    }
    if (allFigures.hits > 0 || run)
    {
        practice::HistoryEntry e;
        e.chart = run;
        e.dateMs = juce::Time::currentTimeMillis();
        e.exercise = exerciseName (takeExercise);
        e.bpmStart = take.firstBpm();
        e.bpmEnd = take.lastBpm();
        e.seconds = take.durationSeconds();
        e.all = allFigures;
        if (takeExercise == Exercise::clicIntermitente)
        {
            e.heard = heardFigures;
            e.silent = silentFigures;
        }
        e.pieces = pieceFigures;
        history.add (std::move (e));
        saveHistory();
        status.setText ("Toma guardada: " + juce::String (allFigures.hits) + " golpes", juce::dontSendNotification);
    }
    else
        status.setText ("Toma sin golpes: no se guarda", juce::dontSendNotification);
    if (chartPanel.scored)
    {
        const auto& f = chartPanel.all;
        status.setText (juce::String (f.hit) + " de " + juce::String (f.notes) + " notas, " + juce::String (f.missed)
                            + " falladas, " + juce::String (f.extra) + utf8 (" de más"),
                        juce::dontSendNotification);
    }
    refreshFigures();
    repaint();
}

void PracticePage::startCalibration()
{
    if (take.isRunning())
        finishTake();
    calibration.start();
    calibrationStartedMetronome = ! session.getEngineControl().isMetronomeOn();
    session.getEngineControl().setClickBarsOff (0);
    setMetronome (true);
    status.setText ("Calibrando: toca la caja con cada uno de los 16 clics", juce::dontSendNotification);
    status.setColour (juce::Label::textColourId, juce::Colour (pal::learn));
}

//==============================================================================
void PracticePage::exerciseChanged()
{
    showOptions();
    refreshFigures();
    resized();
}

void PracticePage::applyClickPattern()
{
    const bool intermittent = take.isRunning() && takeExercise == Exercise::clicIntermitente;
    session.getEngineControl().setClickBars ((int) barsOn.getValue(), intermittent ? (int) barsOff.getValue() : 0);
}

void PracticePage::barEnded (std::int64_t bar)
{
    if (takeExercise != Exercise::subirTempo || ! take.isRunning())
        return;
    // The bars since the last decision, this one included: the ramp decides after every K.
    const auto recentBars = take.figuresFromBar (bar - ramp.barsSinceDecision());
    const int before = ramp.currentBpm();
    const int after = ramp.barEnded (recentBars.spreadMs, recentBars.hits);
    if (after != before)
        setTempo (after);
}

void PracticePage::setTempo (int bpm)
{
    transport.setBpm (bpm);
    refreshTempo();
}

void PracticePage::setMetronome (bool on)
{
    transport.setMetronomeOn (on); // not while the metronome follows Play
    refreshTempo();
}

PracticePage::Exercise PracticePage::currentExercise() const
{
    const int id = exercise.getSelectedId();
    return id >= 1 && id <= 3 ? (Exercise) id : Exercise::libre;
}

juce::String PracticePage::exerciseName (Exercise which) const
{
    return exercise.getItemText (exercise.indexOfItemId ((int) which));
}

void PracticePage::saveHistory()
{
    history.compensationMs = compensation.getValue();
    history.subdivision = std::max (1, subdivision.getSelectedId());
    practice::saveHistory (historyFile, history);
}

void PracticePage::shareScoring()
{
    // The takes are scored as this page scores: one set of figures per take.
    session.getTakes().setScoring (take.getGrid().getSubdivision(), take.getGrid().getCompensationMs());
}

void PracticePage::showOptions()
{
    const bool intermittent = currentExercise() == Exercise::clicIntermitente;
    const bool ramping = currentExercise() == Exercise::subirTempo;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &barsOnLabel, &barsOn, &barsOffLabel, &barsOff })
        c->setVisible (intermittent);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &rampFromLabel, &rampFrom, &rampStepLabel, &rampStep, &rampEveryLabel, &rampEvery, &rampToLabel, &rampTo,
             &onlyIfPrecise, &maxSpread })
        c->setVisible (ramping);
}

void PracticePage::refreshTempo()
{
    tempoLabel.setText (juce::String (transport.getBpm()) + " BPM", juce::dontSendNotification);
    metronomeToggle.setToggleState (transport.isMetronomeOn(), juce::dontSendNotification);
    metronomeToggle.setEnabled (transport.canSwitchMetronome());
}

void PracticePage::refreshFigures()
{
    allFigures = take.figures();
    heardFigures = take.figures ([] (const practice::TimingHit& h) { return h.heard; });
    silentFigures = take.figures ([] (const practice::TimingHit& h) { return ! h.heard; });
    pieceFigures.clear();
    for (int p : take.piecesHit())
        pieceFigures.emplace_back (p, take.pieceFigures (p));
    if (liveChart.hasChart())
        progress = practice::chartProgressFor (history, chartSong.getFullPathName(),
                                               chart::difficultyName ((chart::Difficulty) chartDifficultyAsked));
    else
        progress =
            practice::progressFor (history, exerciseName (currentExercise()),
                                   take.lastBpm() > 0 ? take.lastBpm() : (double) transport.getBpm());
    dirty = false;
}

void PracticePage::visibilityChanged()
{
    // Hidden, the page costs nothing: the events still reach the take through the session.
    auto& clock = session.getRefreshClock();
    if (isVisible() && refreshClientId == 0)
        refreshClientId = clock.addClient (
            [this]
            {
                timerCallback();
                return liveChart.hasChart() && liveChart.getClock().isPlaying(); // the lanes move
            });
    else if (! isVisible() && refreshClientId != 0)
    {
        clock.removeClient (refreshClientId);
        refreshClientId = 0;
    }
}

void PracticePage::timerCallback()
{
    refreshTempo();
    takesPanel.refresh();
    followChartSong();
    if (liveChart.hasChart() && isShowing())
        refreshLanes();
    if (dirty && isShowing())
    {
        refreshFigures();
        repaint();
    }
}

//==============================================================================
chart::Difficulty PracticePage::currentDifficulty() const
{
    const int id = difficulty.getSelectedId() - 1;
    return id >= 0 && id <= (int) chart::Difficulty::easy ? (chart::Difficulty) id : chart::Difficulty::expert;
}

void PracticePage::followChartSong()
{
    if (transport.getSongFile() != chartSong)
        requestChart();
}

void PracticePage::requestChart()
{
    chartSong = transport.getSongFile();
    chartDifficultyAsked = (int) currentDifficulty();
    const int request = ++chartRequest;
    if (! songfolder::isEntryName (chartSong.getFileName()))
    {
        chartPending = false;
        chartRead ({});
        return;
    }

    // A downloaded folder on a slow disk must not stall the page: read on the pool, answer here.
    chartPending = true;
    juce::Component::SafePointer<PracticePage> safe (this);
    const auto song = chartSong;
    const auto level = currentDifficulty();
    chartReader.addJob (
        [safe, song, level, request]
        {
            auto result = std::make_shared<ChartRead>();
            if (const auto folder = songfolder::readSongFolder (song.getParentDirectory()))
            {
                result->songFolder = true;
                result->drumStems = ! folder->drumStems.empty();
                result->hasChartFile = folder->chartFile != juce::File();
                if (result->hasChartFile)
                {
                    auto read = chart::readChartFile (folder->chartFile, level, chart::chartFlags (folder->ini));
                    if (read.chart)
                        result->chart = std::make_shared<const chart::DrumChart> (std::move (*read.chart));
                    else
                        result->error = read.error;
                }
            }
            juce::MessageManager::callAsync (
                [safe, result, request]
                {
                    if (safe != nullptr && request == safe->chartRequest)
                    {
                        safe->chartPending = false;
                        safe->chartRead (*result);
                    }
                });
        });
}

void PracticePage::chartRead (const ChartRead& result)
{
    const bool had = liveChart.hasChart();
    liveChart.setChart (result.chart);
    keepLanesCurrent();
    drumStems = result.drumStems;
    difficulty.setVisible (result.hasChartFile);
    lanes.setVisible (liveChart.hasChart());

    if (result.chart != nullptr)
    {
        status.setText (utf8 ("Partitura: ") + juce::String ((int) result.chart->notes.size()) + " notas, "
                            + difficulty.getText(),
                        juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, juce::Colour (pal::textDim));
    }
    else if (result.hasChartFile)
    {
        // The song still plays: only the lanes are missing.
        status.setText (utf8 ("La partitura no se pudo leer en ") + difficulty.getText() + utf8 (": la canción suena sin ella"),
                        juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, juce::Colour (pal::red));
    }
    refreshChartPanel();
    refreshFigures(); // "Progreso" is the song's at this difficulty now
    if (had != liveChart.hasChart() || result.hasChartFile != ! layout.difficulty.isEmpty())
        resized();
    refreshLanes();
    repaint();
}

void PracticePage::refreshLanes()
{
    auto& engine = session.getEngineControl();
    const auto now = engine.framesRendered();
    liveChart.advanceToFrame (now);
    const auto& clock = liveChart.getClock();
    const double speed = clock.isPlaying() ? clock.getSpeed() : 1.0;
    // Stopped, the lanes stand where the player is (a seek moves them).
    const double at = clock.isPlaying() ? liveChart.songSecondsAt (now) : engine.getSongPosition();
    auto v = lanes.getView();
    v.songSeconds = at;
    v.aheadSeconds = lanesAheadSeconds * speed;
    v.behindSeconds = lanesBehindSeconds * speed;
    lanes.setView (v);
    keepLanesCurrent();

    if (liveChart.isRunning() && chartPanelDirty)
    {
        const auto before = chartPanel.all;
        refreshChartPanel();
        const auto& after = chartPanel.all;
        if (before.hit != after.hit || before.missed != after.missed || before.extra != after.extra
            || before.notes != after.notes)
        {
            repaint (layout.figures);
            repaint (layout.pieces);
            repaint (layout.sections);
        }
    }
}

void PracticePage::keepLanesCurrent()
{
    // A run shows its pass with each note's mark, and so does the song stopped after it (to
    // look back at); a song that plays on after "Terminar" shows the whole chart, plain.
    const bool marked = liveChart.isRunning() || ! liveChart.getClock().isPlaying();
    const auto* chartShown = marked ? liveChart.viewChart() : liveChart.getFullChart();
    const auto* scorerShown = marked ? liveChart.getScorer() : nullptr;
    auto v = lanes.getView();
    if (v.chart != chartShown || v.scorer != scorerShown)
    {
        v.chart = chartShown;
        v.scorer = scorerShown;
        lanes.setView (v);
    }
    chartPanelDirty = true;
}

void PracticePage::refreshChartPanel()
{
    chartPanelDirty = false;
    chartPanel = chartfigures::panelOf (liveChart.getScorer(), liveChart.passPieces(), liveChart.passSections(),
                                        liveChart.passCount(), liveChart.isRunning());
}

//==============================================================================
void PracticePage::resized()
{
    const bool withChart = liveChart.hasChart() || difficulty.isVisible();
    layout = PracticeLayout::compute (getWidth(), getHeight(), withChart);
    fixedLayer = {};
    if (getWidth() > 0 && getHeight() > 0)
    {
        fixedLayer = juce::Image (juce::Image::RGB, getWidth(), getHeight(), false);
        juce::Graphics g (fixedLayer);
        paintFixed (g, layout, getLocalBounds(), liveChart.hasChart());
    }
    difficulty.setBounds (layout.difficulty.withSizeKeepingCentre (layout.difficulty.getWidth(),
                                                                   std::min (30, layout.difficulty.getHeight())));
    lanes.setBounds (liveChart.hasChart() ? layout.lanes : juce::Rectangle<int>());
    startButton.setBounds (layout.startButton);
    exercise.setBounds (layout.exercise);
    subdivision.setBounds (layout.subdivision);
    metronomeToggle.setBounds (layout.metronome);
    tempoDown.setBounds (layout.tempoDown);
    tempoLabel.setBounds (layout.tempo);
    tempoUp.setBounds (layout.tempoUp);
    tapButton.setBounds (layout.tap);
    calibrateButton.setBounds (layout.calibrate);
    compensationLabel.setBounds (layout.compensationLabel);
    compensation.setBounds (layout.compensation);
    status.setBounds (layout.status);
    takesPanel.setBounds (layout.takes);

    auto row = layout.optionsRow;
    const auto put = [&row] (juce::Component& c, int width, int gap = 4) {
        c.setBounds (row.removeFromLeft (std::min (width, row.getWidth())));
        row.removeFromLeft (std::min (gap, row.getWidth()));
    };
    if (currentExercise() == Exercise::clicIntermitente)
    {
        put (barsOnLabel, 70);
        put (barsOn, 110, 16);
        put (barsOffLabel, 70);
        put (barsOff, 110);
    }
    else
    {
        put (rampFromLabel, 52);
        put (rampFrom, 96, 2);
        put (rampStepLabel, 16);
        put (rampStep, 86, 2);
        put (rampEveryLabel, 40);
        put (rampEvery, 100, 2);
        put (rampToLabel, 44);
        put (rampTo, 96, 10);
        put (onlyIfPrecise, 138, 0);
        put (maxSpread, 110);
    }
}

void PracticePage::paintFixed (juce::Graphics& g, const PracticeLayout& l, juce::Rectangle<int> page, bool withChart)
{
    if (withChart)
    {
        // The lanes paint their own area.
        practiceplots::fillAround (g, page, { l.figures, l.lanes, l.pieces, l.sections });
        const chartfigures::Panel none;
        chartfigures::paintCard (g, l.figures, none, practiceplots::Layer::fixed);
        chartfigures::paintPieces (g, l.pieces, none, practiceplots::Layer::fixed);
        chartfigures::paintSections (g, l.sections, none, practiceplots::Layer::fixed);
        practiceplots::paintProgress (g, l.progress.toFloat(), {}, practiceplots::Layer::fixed, true);
        return;
    }
    practiceplots::fillAround (g, page, { l.figures, l.strip, l.histogram, l.drift, l.pieces, l.positions, l.progress });
    paintView (g, l, {}, practiceplots::Layer::fixed);
}

void PracticePage::paint (juce::Graphics& g)
{
    // The fixed part comes from its picture while the page is drawn at its own size; scaled
    // (a small window), the picture would blur, so then everything is drawn.
    auto layer = practiceplots::Layer::all;
    const bool unscaled = std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f;
    if (unscaled && fixedLayer.getWidth() == getWidth() && fixedLayer.getHeight() == getHeight())
    {
        g.drawImageAt (fixedLayer, 0, 0);
        layer = practiceplots::Layer::changing;
    }
    else if (liveChart.hasChart())
        practiceplots::fillAround (g, getLocalBounds(),
                                   { layout.figures, layout.lanes, layout.pieces, layout.sections, layout.progress });
    else
        practiceplots::fillAround (g, getLocalBounds(), { layout.figures, layout.strip, layout.histogram, layout.drift,
                                                          layout.pieces, layout.positions, layout.progress });
    paintView (g, layout, currentView(), layer);
}

PracticePage::View PracticePage::currentView() const
{
    View v;
    v.take = &take;
    v.all = &allFigures;
    // The figures are the take's: its exercise says what they are, not the one chosen since.
    if (takeExercise == Exercise::clicIntermitente)
    {
        v.heard = &heardFigures;
        v.silent = &silentFigures;
    }
    v.pieces = &pieceFigures;
    v.progress = &progress;
    v.recent = &take.getRecentHits();
    v.lastZones = &lastZones;
    v.pointsPerBeat = practice::pointsPerBeat (take.getGrid().getSubdivision());
    v.running = take.isRunning();
    if (liveChart.hasChart())
        v.chart = &chartPanel;
    return v;
}

void PracticePage::paintView (juce::Graphics& g, const PracticeLayout& l, const View& v, practiceplots::Layer layer)
{
    using practiceplots::Layer;
    if (v.chart != nullptr)
    {
        // Along a chart: its figures; the lanes are a component of their own.
        chartfigures::paintCard (g, l.figures, *v.chart, layer);
        chartfigures::paintPieces (g, l.pieces, *v.chart, layer);
        chartfigures::paintSections (g, l.sections, *v.chart, layer);
        practiceplots::paintProgress (g, l.progress.toFloat(),
                                      v.progress != nullptr ? *v.progress : std::vector<practice::ProgressPoint>(), layer, true);
        return;
    }
    const bool fixed = layer != Layer::changing, changing = layer != Layer::fixed;
    static const std::vector<practice::TimingHit> none;
    const auto& hits = v.take != nullptr ? v.take->getHits() : none;
    const practice::TimingFigures empty;
    const auto& all = v.all != nullptr ? *v.all : empty;

    // The big figures: what a drummer reads from the throne.
    {
        auto card = l.figures.toFloat();
        if (fixed)
        {
            practiceplots::fillWell (g, card, juce::Colour (pal::headerBackground), 8.0f);
            g.setColour (juce::Colour (pal::outline));
            g.drawRoundedRectangle (card.reduced (0.5f), 8.0f, 1.0f);
        }
        auto a = l.figures.reduced (16, 10);
        const bool some = all.hits > 0;
        const int cellW = a.getWidth() / 5;
        const auto cell = [&] (juce::Rectangle<int> r, const juce::String& value, const juce::String& label,
                               juce::Colour colour, float size) {
            g.setColour (colour);
            g.setFont (studio::themeFont (size));
            g.drawFittedText (value, r.removeFromTop ((int) (r.getHeight() * 0.66f)), juce::Justification::centredLeft, 1, 0.7f);
            g.setColour (juce::Colour (pal::textDim));
            g.setFont (studio::themeFont (16.0f));
            g.drawFittedText (label, r, juce::Justification::topLeft, 1, 0.8f);
        };
        auto top = a;
        auto bottom = juce::Rectangle<int>();
        if (! changing)
            top = {}; // no figures in the fixed layer
        if (v.heard != nullptr && v.silent != nullptr)
            bottom = top.removeFromBottom (std::min (26, top.getHeight() / 4));
        const float big = juce::jlimit (22.0f, 58.0f, (float) top.getHeight() * 0.55f);
        cell (top.removeFromLeft (cellW * 2 - 10), some ? signedMs (all.meanMs) : juce::String ("-- ms"),
              some ? juce::String (practice::leaningWord (all.meanMs)) + (v.running ? "" : utf8 (" · última toma")) : juce::String ("media"),
              some ? practiceplots::offsetColour (all.meanMs) : juce::Colour (pal::textDim), big * 1.15f);
        top.removeFromLeft (10);
        cell (top.removeFromLeft (cellW), some ? utf8 ("±") + juce::String (all.spreadMs, 1) : juce::String ("--"),
              utf8 ("dispersión (ms)"), juce::Colour (pal::text), big * 0.8f);
        cell (top.removeFromLeft (cellW), some ? percent (all.within10) : juce::String ("--"),
              utf8 ("a ±10 ms · ±25: ") + (some ? percent (all.within25) : juce::String ("--")),
              juce::Colour (pal::onTime), big * 0.8f);
        cell (top, juce::String (all.hits), some ? utf8 ("golpes · vel. ±") + juce::String (juce::roundToInt (all.velocitySpread)) : juce::String ("golpes"),
              juce::Colour (pal::text), big * 0.8f);
        if (! bottom.isEmpty() && changing)
        {
            const auto line = [] (const char* name, const practice::TimingFigures& f) {
                return juce::String (name) + ": " + (f.hits > 0 ? signedMs (f.meanMs) + utf8 (" ±") + juce::String (f.spreadMs, 1) : juce::String ("--"))
                       + " (" + juce::String (f.hits) + ")";
            };
            g.setFont (studio::themeFont (18.0f));
            g.setColour (juce::Colour (pal::text));
            g.drawFittedText (line ("Con clic", *v.heard) + "      " + line ("Sin clic", *v.silent), bottom,
                              juce::Justification::centredLeft, 1, 0.8f);
        }
    }

    practiceplots::paintStrip (g, l.strip.toFloat(), v.recent != nullptr ? *v.recent : none, layer);
    practiceplots::paintHistogram (g, l.histogram.toFloat(), hits, all.meanMs, layer);
    practiceplots::paintDrift (g, l.drift.toFloat(), hits, all, layer);

    // Per piece: a row each, in the piece's colour.
    {
        auto a = l.pieces.toFloat();
        if (fixed)
            practiceplots::fillWell (g, a, juce::Colour (pal::well));
        auto r = l.pieces.reduced (10, 6);
        const auto columns = [] (juce::Rectangle<int> row) {
            std::array<juce::Rectangle<int>, 5> c;
            c[0] = row.removeFromLeft ((int) (row.getWidth() * 0.32f));
            const int w = row.getWidth() / 4;
            for (int i = 1; i < 5; ++i)
                c[(size_t) i] = row.removeFromLeft (w);
            return c;
        };
        auto head = columns (r.removeFromTop (22));
        g.setFont (studio::themeFont (14.0f));
        g.setColour (juce::Colour (pal::textDim));
        const char* titles[] = { "Pieza", "Golpes", "Media", "Disp.", "Vel." };
        for (size_t i = 0; i < 5 && fixed; ++i)
            g.drawText (utf8 (titles[i]), head[i], i == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
        const int rowH = juce::jlimit (18, 28, v.pieces != nullptr && ! v.pieces->empty() ? r.getHeight() / (int) std::max<size_t> (v.pieces->size(), 5) : 24);
        if (! changing)
        {
        }
        else if (v.pieces == nullptr || v.pieces->empty())
        {
            g.setFont (studio::themeFont (15.0f));
            g.drawFittedText (utf8 ("Cada pieza que toques aparecerá aquí"), r, juce::Justification::centred, 2);
        }
        else
            for (const auto& [p, f] : *v.pieces)
            {
                if (r.getHeight() < rowH)
                    break;
                auto c = columns (r.removeFromTop (rowH));
                auto name = c[0];
                g.setColour (practiceplots::pieceColour (p));
                g.fillEllipse (name.removeFromLeft (14).withSizeKeepingCentre (10, 10).toFloat());
                name.removeFromLeft (6);
                g.setFont (studio::themeFont (16.0f));
                // The piece, and where its last hit struck when that was not its main zone.
                auto pieceName = utf8 (pieceTable[p].displayName);
                if (const int z = v.lastZones != nullptr && piece::isValid (p) ? (*v.lastZones)[(size_t) p] : zone::main;
                    z != zone::main)
                    pieceName << " " << zone::displayName (p, z);
                g.drawText (pieceName, name, juce::Justification::centredLeft, true);
                g.setColour (juce::Colour (pal::text));
                g.drawText (juce::String (f.hits), c[1], juce::Justification::centredRight, false);
                g.setColour (practiceplots::offsetColour (f.meanMs));
                g.drawText (signedMs (f.meanMs).upToFirstOccurrenceOf (" ", false, false), c[2], juce::Justification::centredRight, false);
                g.setColour (juce::Colour (pal::text));
                g.drawText (juce::String (f.spreadMs, 1), c[3], juce::Justification::centredRight, false);
                g.drawText (utf8 ("±") + juce::String (juce::roundToInt (f.velocitySpread)), c[4], juce::Justification::centredRight, false);
            }
    }

    practiceplots::paintPositions (g, l.positions.toFloat(), all, v.pointsPerBeat, layer);
    practiceplots::paintProgress (g, l.progress.toFloat(), v.progress != nullptr ? *v.progress : std::vector<practice::ProgressPoint>(),
                                  layer);

    // The takes panel paints its own area.
}
