// The play page's transport row, tempo and loop panel and sound inspector: how they
// are built, what their handlers do, and their timer steps.

#include "ui/PlayPage.h"

#include "engine/SampleChooser.h"
#include "engine/SongFolder.h"

#include "theme/Theme.h"
#include "ui/InspectorTexts.h"
#include "ui/library/LibraryPanel.h"

namespace
{
// Connects the page's controls to the engine and the session, and draws engine state back into
// them. The two set-up methods install handlers that pass user input on to the engine, the
// play-along logic or the mix. The refresh steps go the other way: they read the last snapshot,
// the selected piece and the mix, and write to a control only when its value differs. Those writes
// send no notification, so a refresh never sets off a handler as if the user had moved something.
// Loading a song, from the file chooser or the library, goes through loadSong, which resets the
// transport row.
void setTextIfChanged (juce::Label& label, const juce::String& text)
{
    if (label.getText() != text)
        label.setText (text, juce::dontSendNotification);
}

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

/** Whether the song is a song folder's entry with drum stems beside it: one listing of the
    folder the song was just opened from (its stems were opened with it). */
bool songHasDrumStems (const juce::File& song)
{
    // The cheap name check comes first, so an ordinary song never costs a directory listing.
    if (! songfolder::isEntryName (song.getFileName()))
        return false;
    // Looks only at files directly in the song's folder, not in subfolders, and stops at the first
    // stem found.
    for (const auto& entry : juce::RangedDirectoryIterator (song.getParentDirectory(), false, "*", juce::File::findFiles))
        if (songfolder::isDrumStemName (entry.getFile().getFileName()))
            return true;
    return false;
}

/** Moves a slider to an engine value unless the user holds it. */
void followValue (juce::Slider& slider, double value)
{
    // Without the mouse check, a timer tick would pull the thumb back to the old value in the
    // middle of a drag.
    if (! slider.isMouseButtonDown() && slider.getValue() != value)
        slider.setValue (value, juce::dontSendNotification);
}
} // namespace

//==============================================================================
// Construction steps.

void PlayPage::setUpTransportAndPractice()
{
    // Transport row.
    auto& t = transport;
    // While this flag is set, refreshTransport leaves the slider alone; the time label still
    // follows the snapshot.
    t.positionSlider.onDragStart = [this] { transport.positionDragged = true; };
    t.positionSlider.onDragEnd = [this] { transport.positionDragged = false; };
    // Seeks on each change the user makes, so the song follows the thumb during a drag and not
    // just at its end.
    t.positionSlider.onValueChange = [this] { engineControl.seekSong (transport.positionSlider.getValue()); };
    t.musicVolumeSlider.onValueChange = [this]
    { engineControl.setMusicVolume ((float) transport.musicVolumeSlider.getValue()); };
    t.openAudioButton.onClick = [this] { chooseSong(); };
    t.playButton.onClick = [this] { pressPlay(); };
    t.stopButton.onClick = [this] { tempoLoop.playAlong.stop(); };

    // The session's transport takes "practice.xml" and sends it to the engine once; the tempo
    // and loop window shows it.
    session.loadPracticeSettings();

    tempoLoop.tempoLoopButton.onClick = [this] { openTempoLoopWindow(); };

    songsButton.onClick = [this] { toggleLibrary(); };
    songsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (studio::palette::active));
}

void PlayPage::setUpInspector()
{
    auto& in = inspector;
    in.addTo (*this);
    in.testPieceButton.onClick = [this] { listenButton.triggerClick(); };

    for (auto* slider : { &in.pitchSlider, &in.volumeSlider, &in.reverbSlider })
    {
        // The slider pointer is captured by copy because the loop variable is gone by the time the
        // handler runs. The flag tells a change in progress (false) from the end of a drag (true),
        // which decides when the mix is stored.
        slider->onValueChange = [this, slider] { inspectorSliderChanged (*slider, false); };
        slider->onDragEnd = [this, slider] { inspectorSliderChanged (*slider, true); };
    }
}

//==============================================================================
// Timer steps.

void PlayPage::refreshTransport()
{
    auto& t = transport;

    if (! t.positionDragged)
        followValue (t.positionSlider, snapshot.songPosition);

    setTextIfChanged (t.timeLabel, transport::timeLabelText (snapshot.songPosition, snapshot.songLength));
}

// Also brings the Play caption up to date, as the count-in's end is noticed here and not in a
// click handler.
void PlayPage::refreshLoop()
{
    tempoLoop.playAlong.refreshLoop();
    // After the loop step, so that a count-in that just ended shows as playing.
    setTextIfChanged (transport.playButton, tempoLoop.playAlong.playCaption());
}

void PlayPage::refreshInspector()
{
    // The piece is used directly as an array index below, so the selection must be a real piece
    // whenever this runs.
    const PieceId p = getSelectedPiece();

    inspector::Reading reading;
    reading.piece = p;
    reading.lastVelocity = lastHitVelocity[(size_t) p];
    const auto now = engineControl.readPiece (p);
    reading.lastLayer = now.lastLayer;
    reading.hiHatOpenPercent = now.hiHatOpenPercent;
    reading.cc4On = pedalCC4Toggle.getToggleState();
    reading.pedalPosition = now.pedalPosition;
    const auto texts = inspector::textsFor (reading, midiLearn.midiMap);

    auto& in = inspector;
    setTextIfChanged (in.pieceName, texts.pieceName);
    setTextIfChanged (in.pieceKind, texts.pieceKind);
    setTextIfChanged (in.midiChip, texts.midiChip);
    setTextIfChanged (in.forceCaption, "Fuerza del golpe");
    setTextIfChanged (in.forceValue, texts.force);
    setTextIfChanged (in.noteList, texts.notes);
    setTextIfChanged (in.soundStatus, texts.sound);
    // List ids are the mode plus 2, so mode 0 is id 2. JUCE keeps id 0 for "nothing selected", so
    // an item can't use it.
    if (const int shown = variation::checkedMode (session.getVariations().pieces[(size_t) p]) + 2;
        in.pieceVariations.getSelectedId() != shown)
        in.pieceVariations.setSelectedId (shown, juce::dontSendNotification);
    if (in.pedalStatus.isVisible() != texts.pedalVisible)
        in.pedalStatus.setVisible (texts.pedalVisible);
    if (texts.pedalVisible)
        setTextIfChanged (in.pedalStatus, texts.pedal);

    // The mix is the source of these values, so selecting another piece moves the sliders to that
    // piece's strip at the next refresh.
    const auto& values = session.getMix().getStrip (p);
    followValue (in.pitchSlider, values[strip::pitch]);
    followValue (in.volumeSlider, values[strip::gain]);
    // The mix holds reverb as a fraction and the slider shows percent: 0.25 appears as 25.
    // inspectorSliderChanged divides by 100 on the way back; change both together.
    followValue (in.reverbSlider, values[strip::reverb] * 100.0);
}

//==============================================================================
// Handlers.

void PlayPage::openTempoLoopWindow()
{
    tempoLoop.window.open();
}

void PlayPage::pressPlay()
{
    tempoLoop.playAlong.play();
    // Shows the new caption at once instead of at the next refreshLoop.
    setTextIfChanged (transport.playButton, tempoLoop.playAlong.playCaption());
}

void PlayPage::chooseSong()
{
    // The chooser is kept in a member because launchAsync returns immediately and the object must
    // live until its callback has run.
    transport.songChooser =
        std::make_unique<juce::FileChooser> ("Abrir cancion", juce::File(), "*.mp3;*.wav;*.flac;*.ogg", true);
    // The callback comes later from the message loop; this pointer turns null if the page has been
    // deleted by then.
    juce::Component::SafePointer<PlayPage> page (this);
    transport.songChooser->launchAsync (juce::FileBrowserComponent::openMode |
                                            juce::FileBrowserComponent::canSelectFiles,
                                        [page] (const juce::FileChooser& chooser)
                                        {
                                            if (page != nullptr)
                                                page->songChosen (chooser.getResult());
                                        });
}

// Reports a failed load in the status line, and marks the track in the library panel only after a
// successful one. The panel may not exist.
void PlayPage::songChosen (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return; // cancelled

    if (! loadSong (file))
        statusLine.setText (transport::incompatibleText, juce::dontSendNotification);
    else if (library != nullptr)
        library->setCurrentTrack (file, true); // the song being played
}

// On failure it returns before touching any control, so the row keeps showing the previous song.
// Telling the user is left to the caller.
bool PlayPage::loadSong (const juce::File& file)
{
    if (! tempoLoop.playAlong.loadSong (file))
        return false;

    tempoLoop.window.showDrumStemSwitch (songHasDrumStems (file));
    auto& t = transport;
    t.songName.setText (file.getFileName(), juce::dontSendNotification);
    // The lower bound of 0.01 keeps the range from being empty when the length is 0, since a
    // slider needs a maximum above its minimum.
    t.positionSlider.setRange (0.0, juce::jmax (engineControl.getSongLength(), 0.01), 0.01);
    t.positionSlider.setValue (0.0, juce::dontSendNotification);
    // refreshTransport reads the stored snapshot, so it is renewed first; otherwise the time label
    // would show the previous song's position and length until the next one.
    snapshot = engineControl.snapshot();
    refreshTransport();
    setTextIfChanged (t.playButton, tempoLoop.playAlong.playCaption());
    return true;
}

void PlayPage::toggleLibrary()
{
    libraryShown = ! libraryShown;
    showLibrary (libraryShown);
    songsButton.setColour (juce::TextButton::buttonColourId,
                           juce::Colour (libraryShown ? studio::palette::active : studio::palette::widgetBackground));
    layOut();
    repaint();
}

// Writes the value to the selected piece's strip. Any slider other than pitch and volume is taken
// as reverb, so a new slider needs its own branch here.
void PlayPage::inspectorSliderChanged (juce::Slider& slider, bool dragEnded)
{
    const PieceId p = getSelectedPiece();
    const auto value = slider.getValue();

    auto& mix = session.getMix();
    if (&slider == &inspector.pitchSlider)
        mix.set (p, strip::pitch, (float) value);
    else if (&slider == &inspector.volumeSlider)
        mix.set (p, strip::gain, (float) value);
    else
        mix.set (p, strip::reverb, (float) (value / 100.0));

    // A drag is heard at once and stored once, when it ends.
    if (dragEnded || ! slider.isMouseButtonDown())
        saveMixerSettings();
}

void PlayPage::testHit()
{
    // Piece and velocity come packed in one number, piece * 128 + velocity, and a negative number
    // means there is no hit to play. For example, 356 is piece 2 at velocity 100.
    const int value = inspector::testHitValue (pieceSelector.getSelectedId(), inspector.testVelocity.getSelectedId());
    if (value < 0)
    {
        // Clears the engine's test hit, so an earlier choice doesn't remain set.
        engineControl.setTestHit (piece::none, 0);
        return;
    }

    const PieceId p = value / 128;
    engineControl.setTestHit (p, value % 128);

    // The piece lights and the inspector shows the hit, as for a real one.
    lastHitTime[(size_t) p] = juce::Time::getMillisecondCounterHiRes();
    // Set before refreshInspector, which reads this array for the force shown.
    lastHitVelocity[(size_t) p] = value % 128;
    inspector.lastHit.setText (inspector::testHitText (p), juce::dontSendNotification);
    refreshInspector();
    repaint (layout.inspector.forceBar);
    repaintKitView();
}

//==============================================================================
// The library panel's player hooks.

bool PlayPage::loadSongFromLibrary (const juce::File& file)
{
    return loadSong (file);
}

double PlayPage::getPlayPosition() const
{
    return engineControl.getSongPosition();
}

double PlayPage::getSongLength() const
{
    return engineControl.getSongLength();
}

void PlayPage::seekTo (double songSeconds)
{
    engineControl.seekSong (songSeconds);
}

void PlayPage::togglePlay()
{
    // triggerClick only posts the click, so the play state has not changed yet when this returns.
    transport.playButton.triggerClick(); // the play logic runs from the message loop
}

std::pair<double, double> PlayPage::getLoopRange() const
{
    return session.getTransport().getLoopRange();
}
