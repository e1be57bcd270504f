#include "ui/TempoLoopWindow.h"

#include "engine/EngineControl.h"
#include "engine/SongFolder.h"
#include "theme/Palette.h"
#include "ui/ControlCallbacks.h"

namespace
{
/** The tempo and loop window: hidden, not deleted, when closed. */
class PracticeDialog : public juce::DialogWindow
{
public:
    explicit PracticeDialog (juce::Component& content)
        : juce::DialogWindow (TempoLoopWindow::title, juce::Colour (studio::palette::windowBackground), true, true, 1.0f)
    {
        // Framed like the other tool windows; the dark caption colours are the system's
        // business on Windows only, elsewhere the window manager's title bar stays.
        setUsingNativeTitleBar (true);
        setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
        setResizable (false, false);
        setContentNonOwned (&content, true); // the rows outlive the window
    }

    void closeButtonPressed() override { setVisible (false); }
};
} // namespace

TempoLoopWindow::TempoLoopWindow (EngineControl& engineToUse, PracticeTransport& transportToUse,
                                std::function<void()> saveHook)
    : engine (engineToUse), transport (transportToUse), save (std::move (saveHook))
{
    speed.setRange (25.0, 150.0, 5.0);
    speed.setValue (100.0, juce::dontSendNotification);
    speed.setTextValueSuffix (" % (tono variable)");
    // The framework's box is too narrow for the suffix; wide enough for "150 % (tono variable)".
    speed.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 170, 20);

    tempo.setRange (30.0, 300.0, 1.0);
    tempo.setValue (120.0, juce::dontSendNotification);
    tempo.setTextValueSuffix (" BPM");

    clickVolume.setRange (0.0, 1.0, 0.01);
    clickVolume.setValue (0.25, juce::dontSendNotification);
    clickVolume.setTextValueSuffix (" click");

    countIn.addItem ("Sin cuenta", 1);
    for (int seconds : { 3, 4, 5, 10 })
        countIn.addItem (juce::String (seconds) + " segundos", seconds + 1);
    countIn.setSelectedId (1, juce::dontSendNotification);

    bar.addItem ("2/4", 2);
    bar.addItem ("3/4", 3);
    bar.addItem ("4/4", 4);
    bar.addItem ("6/8 (6 pulsos)", 6);
    bar.setSelectedId (4, juce::dontSendNotification);

    accentToggle.setToggleState (true, juce::dontSendNotification);
    loopLabel.setText (transport.loopText(), juce::dontSendNotification);

    // The rows, 32 px apart, in a content of 460 x 436.
    juce::Component* rows[] = { &speed,       &loopToggle, &markA, &markB,        &countIn,     &metroFollowToggle,
                                &metroToggle, &tempo,      &bar,   &accentToggle, &clickVolume, &tapButton,
                                &loopLabel };
    int y = rowY;
    for (auto* row : rows)
    {
        content.addAndMakeVisible (row);
        row->setBounds (rowX, y, rowWidth, rowHeight);
        y += rowStep;
    }
    content.setSize (contentWidth, y + 10); // the last row's y + 32 + 10

    // "Tono fijo" beside the speed, in its row.
    constexpr int keepPitchWidth = 100;
    speed.setBounds (rowX, rowY, rowWidth - keepPitchWidth - 6, rowHeight);
    content.addAndMakeVisible (keepPitchToggle);
    keepPitchToggle.setBounds (rowX + rowWidth - keepPitchWidth, rowY, keepPitchWidth, rowHeight);
    keepPitchToggle.setTooltip ("La velocidad cambia solo el tempo; el tono se mantiene");
    keepPitchToggle.onClick = [this]
    {
        engine.setKeepPitch (keepPitchToggle.getToggleState());
        showSpeedSuffix();
        store();
    };

    // "Sin batería" at the right of the loop row.
    constexpr int drumStemsWidth = 130;
    loopToggle.setBounds (loopToggle.getBounds().withTrimmedRight (drumStemsWidth + 6));
    content.addChildComponent (drumStemsToggle);
    drumStemsToggle.setBounds (rowX + rowWidth - drumStemsWidth, loopToggle.getY(), drumStemsWidth, rowHeight);
    drumStemsToggle.setTooltip (juce::String::fromUTF8 ("La canción suena sin sus pistas de batería: la tocas tú"));
    drumStemsToggle.onClick = [this]
    {
        songfolder::setDrumStemsMuted (drumStemsToggle.getToggleState());
        if (onDrumStemsChanged)
            onDrumStemsChanged();
        store();
    };

    // Handlers. The speed follows a drag only when it ends; keys and typed text apply at once.
    speed.onValueChange = [this] { speedChanged (false); };
    speed.onDragEnd = [this] { speedChanged (true); };
    tempo.onValueChange = [this]
    {
        engine.setBpm ((int) tempo.getValue());
        store();
    };
    clickVolume.onValueChange = [this]
    {
        engine.setClickVolume ((float) clickVolume.getValue());
        store();
    };
    countIn.onChange = [this] { store(); }; // read again at each Play
    bar.onChange = [this]
    {
        engine.setBeatsPerBar (transport::beatsPerBarForId (bar.getSelectedId()));
        store();
    };
    accentToggle.onClick = [this]
    {
        engine.setAccent (accentToggle.getToggleState());
        store();
    };
    metroFollowToggle.onClick = [this]
    {
        engine.setMetronomeFollowsPlay (metroFollowToggle.getToggleState());
        metroToggle.setEnabled (! metroFollowToggle.getToggleState());
        store();
    };
    metroToggle.onClick = [this] { engine.setMetronomeOn (metroToggle.getToggleState()); };
    loopToggle.onClick = [this] { transport.setLoopSwitch (loopToggle.getToggleState()); };
    markA.onClick = [this]
    {
        transport.markA();
        showLoop();
    };
    markB.onClick = [this]
    {
        transport.markB();
        showLoop();
    };
    tapButton.onClick = [this] { tap (juce::Time::getMillisecondCounterHiRes()); };
}

TempoLoopWindow::~TempoLoopWindow()
{
    // A slider held at this moment sends its drag end from its destructor, after the rows
    // below it in the class are gone; nothing of it may reach the handlers or the save hook.
    controlcallbacks::disconnect (content);
    save = nullptr;
    deleteWindow();
}

PracticeSettings TempoLoopWindow::settings() const
{
    PracticeSettings s;
    s.speed = speed.getValue();
    s.bpm = tempo.getValue();
    s.volume = clickVolume.getValue();
    s.count = countIn.getSelectedId();
    s.signature = bar.getSelectedId();
    s.metroFollow = metroFollowToggle.getToggleState();
    s.accent = accentToggle.getToggleState();
    s.keepPitch = keepPitchToggle.getToggleState();
    s.drumStemsMuted = drumStemsToggle.getToggleState();
    return s;
}

void TempoLoopWindow::applySettings (const PracticeSettings& stored)
{
    speed.setValue (stored.speed, juce::dontSendNotification);
    tempo.setValue (stored.bpm, juce::dontSendNotification);
    clickVolume.setValue (stored.volume, juce::dontSendNotification);
    countIn.setSelectedId (stored.count, juce::dontSendNotification);
    bar.setSelectedId (stored.signature, juce::dontSendNotification);
    metroFollowToggle.setToggleState (stored.metroFollow, juce::dontSendNotification);
    accentToggle.setToggleState (stored.accent, juce::dontSendNotification);
    keepPitchToggle.setToggleState (stored.keepPitch, juce::dontSendNotification);
    drumStemsToggle.setToggleState (stored.drumStemsMuted, juce::dontSendNotification);
    showSpeedSuffix();
}

void TempoLoopWindow::showSpeedSuffix()
{
    speed.setTextValueSuffix (keepPitchToggle.getToggleState() ? " % (tono fijo)" : " % (tono variable)");
}

void TempoLoopWindow::showDrumStemSwitch (bool songHasDrumStems)
{
    drumStemsToggle.setVisible (songHasDrumStems);
}

void TempoLoopWindow::pushToEngine()
{
    songfolder::setDrumStemsMuted (drumStemsToggle.getToggleState());
    engine.setKeepPitch (keepPitchToggle.getToggleState());
    engine.setSpeed (speed.getValue() / 100.0);
    engine.setBpm ((int) tempo.getValue());
    engine.setClickVolume ((float) clickVolume.getValue());
    engine.setBeatsPerBar (transport::beatsPerBarForId (bar.getSelectedId()));
    engine.setAccent (accentToggle.getToggleState());
    engine.setMetronomeFollowsPlay (metroFollowToggle.getToggleState());
    metroToggle.setEnabled (! metroFollowToggle.getToggleState());
}

void TempoLoopWindow::showLoop()
{
    loopLabel.setText (transport.loopText(), juce::dontSendNotification);
    loopToggle.setToggleState (transport.isLoopSwitchOn(), juce::dontSendNotification);
}

void TempoLoopWindow::open()
{
    if (window == nullptr)
    {
        window = std::make_unique<PracticeDialog> (content);
        window->centreWithSize (content.getWidth(), content.getHeight());
    }

    window->setVisible (true);
    window->toFront (true);
}

void TempoLoopWindow::deleteWindow()
{
    if (window != nullptr)
        window->clearContentComponent(); // the content is ours
    window.reset();
}

void TempoLoopWindow::tap (double nowMs)
{
    // The slider rounds and clamps the tempo; its own handler stores and saves it.
    if (const auto bpm = tapTempo.tap (nowMs))
        tempo.setValue (*bpm, juce::sendNotificationAsync);
}

void TempoLoopWindow::speedChanged (bool dragEnded)
{
    if (! dragEnded && speed.isMouseButtonDown())
        return;

    engine.setSpeed (speed.getValue() / 100.0);
    store();
}

void TempoLoopWindow::store()
{
    if (save)
        save();
}
