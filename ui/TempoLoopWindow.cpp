#include "ui/TempoLoopWindow.h"

#include "session/TransportModel.h"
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

namespace
{
void follow (juce::Slider& slider, double value)
{
    if (! slider.isMouseButtonDown() && slider.getValue() != value)
        slider.setValue (value, juce::dontSendNotification);
}

void follow (juce::Button& button, bool on)
{
    button.setToggleState (on, juce::dontSendNotification);
}
} // namespace

TempoLoopWindow::TempoLoopWindow (TransportModel& modelToUse, PlayAlongTransport& transportToUse)
    : model (modelToUse), transport (transportToUse)
{
    speed.setRange (TransportModel::minSpeed, TransportModel::maxSpeed, TransportModel::speedStep);
    speed.setValue (100.0, juce::dontSendNotification);
    speed.setTextValueSuffix (" % (tono variable)");
    // The framework's box is too narrow for the suffix; wide enough for "150 % (tono variable)".
    speed.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 170, 20);

    tempo.setRange (TransportModel::minBpm, TransportModel::maxBpm, 1.0);
    tempo.setValue (120.0, juce::dontSendNotification);
    tempo.setTextValueSuffix (" BPM");

    clickVolume.setRange (0.0, 1.0, TransportModel::volumeStep);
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
    keepPitchToggle.onClick = [this] { model.setKeepPitch (keepPitchToggle.getToggleState()); };

    // "Sin batería" at the right of the loop row.
    constexpr int drumStemsWidth = 130;
    loopToggle.setBounds (loopToggle.getBounds().withTrimmedRight (drumStemsWidth + 6));
    content.addChildComponent (drumStemsToggle);
    drumStemsToggle.setBounds (rowX + rowWidth - drumStemsWidth, loopToggle.getY(), drumStemsWidth, rowHeight);
    drumStemsToggle.setTooltip (juce::String::fromUTF8 ("La canción suena sin sus pistas de batería: la tocas tú"));
    drumStemsToggle.onClick = [this] { model.setDrumStemsMuted (drumStemsToggle.getToggleState()); };

    // Handlers. The speed follows a drag only when it ends; keys and typed text apply at once.
    speed.onValueChange = [this] { speedChanged (false); };
    speed.onDragEnd = [this] { speedChanged (true); };
    tempo.onValueChange = [this] { model.setBpm (tempo.getValue()); };
    clickVolume.onValueChange = [this] { model.setClickVolume (clickVolume.getValue()); };
    countIn.onChange = [this] { model.setCountInId (countIn.getSelectedId()); };
    bar.onChange = [this] { model.setBarId (bar.getSelectedId()); };
    accentToggle.onClick = [this] { model.setAccent (accentToggle.getToggleState()); };
    metroFollowToggle.onClick = [this] { model.setMetronomeFollowsPlay (metroFollowToggle.getToggleState()); };
    metroToggle.onClick = [this] { model.setMetronomeOn (metroToggle.getToggleState()); };
    loopToggle.onClick = [this] { model.setLoopSwitch (loopToggle.getToggleState()); };
    markA.onClick = [this] { transport.markA(); };
    markB.onClick = [this] { transport.markB(); };
    tapButton.onClick = [this] { tap (juce::Time::getMillisecondCounterHiRes()); };

    listenerId = model.addListener ([this] { showModel(); });
    showModel();
}

TempoLoopWindow::~TempoLoopWindow()
{
    // A slider held at this moment sends its drag end from its destructor, after the rows
    // below it in the class are gone; nothing of it may reach the handlers or the save hook.
    controlcallbacks::disconnect (content);
    model.removeListener (listenerId);
    deleteWindow();
}

void TempoLoopWindow::showModel()
{
    follow (speed, model.getSpeedPercent());
    follow (keepPitchToggle, model.getKeepPitch());
    follow (tempo, model.getBpm());
    follow (clickVolume, model.getClickVolume());
    countIn.setSelectedId (model.getCountInId(), juce::dontSendNotification);
    bar.setSelectedId (model.getBarId(), juce::dontSendNotification);
    follow (accentToggle, model.getAccent());
    follow (metroFollowToggle, model.getMetronomeFollowsPlay());
    follow (metroToggle, model.isMetronomeOn());
    metroToggle.setEnabled (model.canSwitchMetronome());
    follow (drumStemsToggle, model.getDrumStemsMuted());
    follow (loopToggle, model.isLoopSwitchOn());
    loopLabel.setText (transport.loopText(), juce::dontSendNotification);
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
    model.tap (nowMs);
}

void TempoLoopWindow::speedChanged (bool dragEnded)
{
    if (! dragEnded && speed.isMouseButtonDown())
        return;

    model.setSpeedPercent (speed.getValue());
}
