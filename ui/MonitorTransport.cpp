// The play page's transport row, practice controls and sound inspector: how they
// are built, what their handlers do, and their timer steps.

#include "ui/Monitor.h"

#include "theme/Theme.h"

//==============================================================================
// Construction steps.

void Monitor::setUpTransportAndPractice()
{
    loadPracticeSettings();

    songsButton.onClick = [this] { toggleLibrary(); };
    songsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (studio::palette::active));
    practice.tempoLoopButton.onClick = [this] { openPracticeWindow(); };
}

void Monitor::setUpInspector()
{
    inspector.addTo (*this);
    // Forwards to listenButton, so both buttons share one handler. triggerClick posts the click,
    // which means it runs after this handler has returned.
    inspector.testPieceButton.onClick = [this] { listenButton.triggerClick(); };
}

//==============================================================================
// Timer steps.

void Monitor::refreshTransport() {}

void Monitor::refreshLoop() {}

void Monitor::refreshInspector()
{
    // With nothing selected this is piece 0, so the inspector then shows the first entry of
    // pieceTable and that piece's last hit.
    const auto p = getSelectedPiece();
    const auto name = juce::String::fromUTF8 (pieceTable[p].displayName);
    // Compared first, so a repeated call with the same piece and hit leaves the label alone; the
    // force text below works the same way.
    if (inspector.pieceName.getText() != name)
        inspector.pieceName.setText (name, juce::dontSendNotification);

    const auto force = juce::String (lastHitVelocity[(size_t) p]) + " / 127";
    if (inspector.forceValue.getText() != force)
        inspector.forceValue.setText (force, juce::dontSendNotification);
}

//==============================================================================
// Handlers.

void Monitor::openPracticeWindow() {}

void Monitor::toggleLibrary()
{
    // The flag flips first because the panel call and the button colour below both read it.
    libraryShown = ! libraryShown;
    showLibrary (libraryShown);
    songsButton.setColour (juce::TextButton::buttonColourId,
                           juce::Colour (libraryShown ? studio::palette::active : studio::palette::widgetBackground));
    layOut();
    repaint();
}

void Monitor::testHit()
{
    const int id = pieceSelector.getSelectedId();
    // A combo box without a selection returns id 0, and the test then plays at velocity 64.
    const int velocity = inspector.testVelocity.getSelectedId() > 0 ? inspector.testVelocity.getSelectedId() : 64;
    // Selector ids run from 1 to piece::count. Anything else, including 0 for no selection, sends
    // piece::none and returns before the id can index the hit arrays or pieceTable.
    if (id < 1 || id > piece::count)
    {
        engineControl.setTestHit (piece::none, 0);
        return;
    }

    // Id 1 is piece 0.
    const PieceId p = id - 1;
    engineControl.setTestHit (p, velocity);
    lastHitTime[(size_t) p] = juce::Time::getMillisecondCounterHiRes();
    // Recorded as a real hit would be, within 1..127, so the force text stays on its scale of 127.
    lastHitVelocity[(size_t) p] = juce::jlimit (1, 127, velocity);
    inspector.lastHit.setText ("Ultimo golpe: " + juce::String::fromUTF8 (pieceTable[p].displayName) + " (prueba)",
                               juce::dontSendNotification);
    // Must follow the two lastHit writes, since the force text is built from lastHitVelocity.
    refreshInspector();
    repaint (layout.inspector.forceBar);
    repaintKitView();
}

//==============================================================================
// The library panel's player hooks.

bool Monitor::loadSongFromLibrary (const juce::File& file)
{
    return engineControl.loadSong (file);
}
double Monitor::getPlayPosition() const
{
    return snapshot.songPosition;
}
double Monitor::getSongLength() const
{
    return snapshot.songLength;
}
void Monitor::seekTo (double songSeconds)
{
    engineControl.seekSong (songSeconds);
}
void Monitor::togglePlay() {}
std::pair<double, double> Monitor::getLoopRange() const
{
    // With the loop switched off the caller gets the empty range 0..0, even if both loop points
    // are set.
    if (practice.loopToggle.getToggleState())
        return { practice.loopA, practice.loopB };
    return { 0.0, 0.0 };
}
