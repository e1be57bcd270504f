// The play page's MIDI input, MIDI log and MIDI learn: device handling, the
// input callback, the controls of these features and their timer steps. The
// logic itself lives in midi/ (MidiInputHandler, MidiLearn); this file wires it.

#include "ui/PlayPage.h"

#include "midi/MidiInputChoice.h"
#include "theme/Theme.h"

namespace
{
// An id outside the table falls back to entry 0, so the lookup stays in range. The stored name is
// read as UTF-8, which keeps accented letters intact.
juce::String pieceName (PieceId id)
{
    return juce::String::fromUTF8 (pieceTable[piece::isValid (id) ? id : 0].displayName);
}
} // namespace

//==============================================================================
// Set-up, called by the constructor.

void PlayPage::setUpMidiControls()
{
    midiRow.setLogShown (false); // added visible with the other children
    midiRow.logButton.onClick = [this] { toggleMidiLog(); };
    midiRow.clearButton.onClick = [this] { clearMidiLog(); };
    midiRow.deviceSelector.onChange = [this] { openSelectedMidiDevice(); };
    midiRow.refreshButton.onClick = [this] { refreshMidiDevices(); };

    midiConnectionLine.setFont (studio::monoFont (14.0f));
    midiConnectionLine.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
    midiConnectionLine.setText (MidiRow::noConnectionText, juce::dontSendNotification);
}

void PlayPage::setUpMidiLearnControls()
{
    // Puts the button and the status colour in their idle state. With false it writes no status
    // text, so the line below supplies the first one.
    setLearnActive (false);
    statusLine.setText ("Clic para seleccionar", juce::dontSendNotification);

    restoreMapButton.setTooltip ("Restaurar el mapeo MIDI de fabrica");
    restoreMapButton.onClick = [this] { restoreMidiMap(); };
    learnButton.onClick = [this] { learnButtonClicked(); };
}

void PlayPage::setUpPieceSelector()
{
    pieceSelector.clear (juce::dontSendNotification);
    // A combo box reserves id 0 for "nothing selected", so each piece is stored one higher: piece
    // 0 becomes item 1 and piece 4 becomes item 5. getSelectedPiece relies on this offset.
    for (PieceId id = 0; id < piece::count; ++id)
        pieceSelector.addItem (pieceName (id), id + 1);

    pieceSelector.onChange = [this] { pieceSelectionChanged(); };
    // The asynchronous notification makes pieceSelectionChanged run from a later message instead
    // of inside this call, when the rest of the page may not be set up yet.
    pieceSelector.setSelectedId (1, juce::sendNotificationAsync);
}

//==============================================================================
// Devices.

void PlayPage::refreshMidiDevices()
{
    // The refresh button (and the start): the list now, as the watcher would find it.
    showMidiDevices (juce::MidiInput::getAvailableDevices());
}

void PlayPage::takeMidiDeviceChanges()
{
    juce::Array<juce::MidiDeviceInfo> devices;
    if (midiDeviceWatcher != nullptr && midiDeviceWatcher->takeChange (devices))
        showMidiDevices (devices);
}

void PlayPage::showMidiDevices (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    midiDevices = devices;
    midiRow.deviceSelector.clear (juce::dontSendNotification);
    for (int i = 0; i < midiDevices.size(); ++i)
        midiRow.deviceSelector.addItem (midiDevices.getReference (i).name, i + 1);
    if (midiDevices.size() > 1)
        midiRow.deviceSelector.addItem (juce::String::fromUTF8 ("Todos los dispositivos"), everyDeviceItem);
    openChosenMidiDevices();
}

void PlayPage::openSelectedMidiDevice()
{
    // The drummer's choice, kept by name with the map, so it is opened again when it comes back.
    const int id = midiRow.deviceSelector.getSelectedId();
    if (id == everyDeviceItem)
        midiLearn.midiInputs = { midiinputs::everyDevice };
    else if (juce::isPositiveAndBelow (id - 1, midiDevices.size()))
        midiLearn.midiInputs = { midiDevices.getReference (id - 1).name };
    else
        return;
    midiLearn.savePadsFile();
    openChosenMidiDevices();
}

void PlayPage::openChosenMidiDevices()
{
    const auto open = midiinputs::devicesToOpen (midiDevices, midiLearn.midiInputs);
    session.setMidiInputs (open);

    int selected = 0;
    if (open.size() > 1)
        selected = everyDeviceItem;
    else
        for (int i = 0; i < midiDevices.size() && ! open.isEmpty(); ++i)
            if (midiDevices.getReference (i).identifier == open.getFirst().identifier)
                selected = i + 1;
    midiRow.deviceSelector.setSelectedId (selected, juce::dontSendNotification);
    updateMidiConnectionTexts();
}

void PlayPage::closeMidiDevice()
{
    session.closeMidiInput();
}

void PlayPage::updateMidiConnectionTexts()
{
    const bool connected = session.isMidiInputOpen();
    const auto source = midiinputs::sourceText (session.getMidiInputNames(), deviceMidiSeen);

    midiLabel.setColour (juce::Label::textColourId,
                         juce::Colour (connected || deviceMidiSeen ? studio::palette::cyan : studio::palette::red));
    // The chip names where hits come from: JACK MIDI too, when no device of the list is open.
    midiRow.deviceSelector.setTextWhenNothingSelected (deviceMidiSeen ? juce::String (MidiRow::deviceMidiName)
                                                                      : juce::String (MidiRow::noConnectionText));
    midiRow.deviceSelector.setTooltip (source.isNotEmpty() ? "MIDI conectado: " + source
                                                           : juce::String (MidiRow::noConnectionText));
    midiConnectionLine.setText (MidiRow::connectionText (source), juce::dontSendNotification);
}

void PlayPage::takeDeviceMidi()
{
    // JACK MIDI: the same log lines and learn notes, after the MIDI thread's of this tick.
    if (engineControl.takeDeviceMidi (takenMidiLogLines, takenLearnNotes) == 0 || deviceMidiSeen)
        return;
    // Set at the first events and then left on, so the texts are rebuilt once and not on each
    // tick. The take stands first in the condition above because it must still run after the flag
    // is set.
    deviceMidiSeen = true;
    updateMidiConnectionTexts();
}

//==============================================================================
// Log view.

void PlayPage::toggleMidiLog()
{
    midiRow.setLogShown (! midiRow.logShown);
    layOut();
    repaint();
}

void PlayPage::clearMidiLog()
{
    midiRow.clearLog();
}

void PlayPage::showMidiLogLines (const std::vector<juce::String>& lines)
{
    if (lines.empty())
        return;

    midiRow.appendLines (lines);
    midiConnectionLine.setText (
        MidiRow::eventsText (midiinputs::sourceText (session.getMidiInputNames(), deviceMidiSeen), midiRow.eventCount),
        juce::dontSendNotification);
}

//==============================================================================
// MIDI learn and the map.

void PlayPage::loadMidiMap()
{
    midiLearn.loadMidiMap();
}

void PlayPage::publishMidiMap()
{
    midiLearn.publishMidiMap();
}

bool PlayPage::saveMidiMap()
{
    if (midiLearn.saveMidiMap())
        return true;

    statusLine.setText (MidiLearn::saveFailedText, juce::dontSendNotification);
    return false;
}

PieceId PlayPage::getSelectedPiece() const noexcept
{
    return pieceFromSelectorId (pieceSelector.getSelectedId());
}

// The state changes before showLearnState, which reads it back from midiLearn. Ending a learn
// leaves the status text alone, so callers such as cancelMidiLearn write their own afterwards.
void PlayPage::setLearnActive (bool active)
{
    midiLearn.setLearnActive (active);
    showLearnState();

    if (active)
        statusLine.setText (MidiLearn::promptText (getSelectedPiece()), juce::dontSendNotification);
}

void PlayPage::showLearnState()
{
    const bool active = midiLearn.isLearnActive();
    learnButton.setComponentID (active ? "mapping-active" : "mapping-idle");
    learnButton.setButtonText (active ? "Cancelar" : "Mapear MIDI");
    learnButton.setTooltip (active ? "Cancelar la asignacion pendiente" : "Asignar una nota a la pieza seleccionada");
    statusLine.setColour (juce::Label::textColourId,
                          juce::Colour (active ? studio::palette::learn : studio::palette::textDim));

    // Changing the component ID does not redraw a button by itself.
    learnButton.repaint();
    repaint(); // the kit view frames the learn target
}

void PlayPage::learnButtonClicked()
{
    if (! midiLearn.isLearnActive())
    {
        setLearnActive (true);
        return;
    }

    cancelMidiLearn();
}

void PlayPage::cancelMidiLearn()
{
    setLearnActive (false);
    statusLine.setText (MidiLearn::cancelledText, juce::dontSendNotification);
}

void PlayPage::restoreMidiMap()
{
    // A failed save is reported rather than covered by "Mapa restaurado": the
    // factory map is in effect either way, but it will not survive a restart.
    const bool saved = midiLearn.restoreFactoryMap();
    // The learn state is read again here because the restore goes straight to midiLearn, bypassing
    // setLearnActive.
    showLearnState();
    statusLine.setText (saved ? MidiLearn::restoredText : MidiLearn::saveFailedText, juce::dontSendNotification);
}

void PlayPage::pieceSelectionChanged()
{
    // True while a learn is waiting, so the prompt must name the newly selected piece.
    if (midiLearn.selectedPieceChanged())
        statusLine.setText (MidiLearn::promptText (getSelectedPiece()), juce::dontSendNotification);

    refreshInspector();
    repaintKitView();
    // The page paints this bar itself, so it needs its own repaint.
    repaint (layout.inspector.forceBar);
}

bool PlayPage::handleLearnNotes (const std::vector<LearnNote>& notes)
{
    if (notes.empty())
        return false;

    // The hit time comes from the high-resolution counter, the clock lastHitTime is kept in. Both
    // arrays are handed over so that the hits are recorded along with the learning.
    const auto result = midiLearn.takeLearnNotes (notes, getSelectedPiece(), juce::Time::getMillisecondCounterHiRes(),
                                                  lastHitTime, lastHitVelocity);
    // An empty text means there is nothing new to say, and the label keeps what it shows.
    if (result.statusText.isNotEmpty())
        statusLine.setText (result.statusText, juce::dontSendNotification);
    if (result.learnEnded)
        showLearnState();
    if (result.lastHitText.isNotEmpty())
        inspector.lastHit.setText (result.lastHitText, juce::dontSendNotification);

    return true;
}
