// The play page's composition: construction and destruction in their order, the
// refresh on the session's clock, the layout applied to the children, and the page's own painting.

#include "ui/PlayPage.h"

#include "core/SettingsFile.h"
#include "settings/AudioSettings.h"
#include "theme/Icons.h"
#include "theme/Theme.h"
#include "ui/ControlCallbacks.h"
#include "ui/KitViewRepaint.h"
#include "ui/StatusLines.h"

namespace
{
/** A rounded rectangle filled with the colour, with a 1 px outline half a pixel inside. */
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, juce::uint32 colour, float corner)
{
    // Parts that are hidden get an empty rectangle in the layout, so paint can pass every area
    // here unchecked; libraryArea, for instance, is empty while the library is hidden.
    if (area.isEmpty())
        return;

    const auto r = area.toFloat();
    g.setColour (juce::Colour (colour));
    g.fillRoundedRectangle (r, corner);
    // A stroke is centred on its path. For a panel whose left edge is at x = 10 the path runs at
    // 10.5, so the 1 px line covers 10 to 11 and stays crisp and inside the area.
    g.setColour (juce::Colour (studio::palette::outline));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}

void setToolButtonLook (juce::TextButton& button, const char* componentId)
{
    button.setComponentID (componentId);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (studio::palette::well));
    button.getProperties().set ("studioStyle", 2);
}
} // namespace

// Shares the caller's session, which must outlive the page: only a reference to it is kept.
PlayPage::PlayPage (SessionCore& sharedSession) : PlayPage (&sharedSession) {}

PlayPage::PlayPage() : PlayPage (nullptr) {}

PlayPage::PlayPage (SessionCore* sharedSession)
    : ownSession (sharedSession == nullptr ? std::make_unique<SessionCore>() : nullptr),
      session (sharedSession != nullptr ? *sharedSession : *ownSession)
{
    // 1-2: the session (the engine), the reference kit's images and every control are
    // members, built in order.
    // 3: the page's children, in their order.
    addChildrenInOrder();

    // 4: the transport and the tempo and loop panel (the session reads "practice.xml"), then the inspector.
    setUpTransportAndPractice();
    setUpInspector();

    // 5-6: ids, captions, fonts, colours and tooltips; the kit view mode.
    setUpCaptionsAndTools();
    setUpViewToggle();

    // 7-9: the MIDI controls, MIDI learn in its idle state, the map.
    setUpMidiControls();
    setUpMidiLearnControls();
    loadMidiMap();
    setUpModuleControls();

    // 10-12: the drum volume from "audio-v4.xml", then the device with the saved state.
    // Nothing is written at start; a missing file simply leaves the defaults.
    const auto audioSettings = loadAudioSettings();
    audioButton.onClick = [this] { openAudioSettings(); };
    engineControl.setDeviceMidiLearnGeneration (&midiLearn.mappingGeneration);
    audioDeviceError = session.openAudioDevice (audioSettings);
    if (audioDeviceError.isNotEmpty())
        statusLine.setText (audioDeviceError, juce::dontSendNotification);

    // 13-15: the kit controls, the piece selector, the test hit, the pedal mode, the tool buttons.
    setUpKitControls();
    setUpPieceSelector();
    listenButton.onClick = [this] { testHit(); };
    setUpPedalCC4 (audioSettings.hiHatCC4);
    cymbalsButton.onClick = [this] { openCymbals(); };
    presetsButton.onClick = [this] { showPresetsMenu(); };
    mixerButton.onClick = [this] { openMixer(); };
    effectsButton.onClick = [this] { openFX(); };

    // 16-17: the built-in kit's mix, then the last kit, whose own mix replaces it.
    loadMixerSettings();
    reloadLastKit();

    // 18: the inspector shows the selected piece; the library panel.
    refreshInspector();
    createLibrary();

    // 19: the tabs give the real size. The page paints all of itself, so a repaint of the
    // kit picture does not paint the window and the tabs behind it first.
    setOpaque (true);
    setSize (1100, 620);

    // 20-21: the first MIDI input opens (or the chosen ones), and from then on the device
    // list follows devices as they come and go; the page refreshes on the session's clock.
    refreshMidiDevices();
    midiDeviceWatcher = std::make_unique<MidiDeviceWatcher>();
    refreshClientId = session.getRefreshClock().addClient ([this] { return refresh(); });
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        if (display->verticalFrequencyHz.has_value())
            session.getRefreshClock().setDisplayRate (*display->verticalFrequencyHz);

    // The takes: "Grabar", "Tomas", and the journals a crash left behind become takes.
    setUpTakes();
}

PlayPage::~PlayPage()
{
    // First, before anything is gone: the framework still notifies while it tears controls
    // down (a held slider's drag end, a text box committing on focus loss), and no such
    // notification may reach the page, the tempo and loop window or the engine. The saves below
    // read the stored values, never a control.
    controlcallbacks::disconnect ({ this, &tempoLoop.window.getContent(), &audioButton, &midiRow.refreshButton,
                                    &midiLabel, &midiRow.deviceSelector });
    session.getRefreshClock().removeClient (refreshClientId);
    if (hydrogenSearch.joinable())
        hydrogenSearch.join();
    takesWindow.reset();
    takes.setPageHooks ({}, {}, {}); // the session's takes outlive the page
    library.reset(); // waits for a running import and writes the library file
    tempoLoop.window.deleteWindow();
    session.savePracticeSettings();
    transport.songChooser.reset();
    midiDeviceWatcher = nullptr;
    closeMidiDevice(); // the inputs chosen on this page close with it
    engineControl.setDeviceMidiLearnGeneration (nullptr); // the engine outlives MIDI learn
    kitRow.kitChooser.reset();
    audioWindow.reset();
    mixerWindow.reset();
    effectsWindow.reset();
    cymbalWindow.reset();
    padsWindow.reset();
    saveMixerSettings();
    saveAudioSettings();
    // The members go in reverse order; the session, and with it the engine that closes the
    // device, outlives the page.
}

//==============================================================================
void PlayPage::addChildrenInOrder()
{
    for (auto* c : std::initializer_list<juce::Component*> { &midiLabel,
                                                             &kitCaption,
                                                             &probarCaption,
                                                             &drumsCaption,
                                                             &musicCaption,
                                                             &midiConnectionLine,
                                                             &midiRow.deviceSelector,
                                                             &midiRow.refreshButton,
                                                             &midiRow.clearButton,
                                                             &midiRow.log,
                                                             &statusLine,
                                                             &restoreMapButton,
                                                             &learnButton,
                                                             &audioButton,
                                                             &drumVolumeSlider,
                                                             &audioDeviceLine,
                                                             &kitRow.loadKitButton,
                                                             &kitRow.kitsFolderButton,
                                                             &kitRow.kitSelector,
                                                             &kitRow.variationsSelector,
                                                             &pieceSelector,
                                                             &listenButton,
                                                             &pedalCC4Toggle,
                                                             &mixerButton,
                                                             &effectsButton,
                                                             &presetsButton,
                                                             &cymbalsButton,
                                                             &tempoLoop.tempoLoopButton,
                                                             &midiRow.logButton,
                                                             &viewToggle,
                                                             &statisticsLine,
                                                             &songsButton,
                                                             &transport.openAudioButton,
                                                             &transport.playButton,
                                                             &transport.stopButton,
                                                             &transport.recordButton,
                                                             &transport.takesButton,
                                                             &transport.songName,
                                                             &transport.timeLabel,
                                                             &transport.positionSlider,
                                                             &transport.musicVolumeSlider })
        addAndMakeVisible (c);
}

void PlayPage::setUpCaptionsAndTools()
{
    audioButton.setComponentID ("ui-icon-mix");

    midiLabel.setFont (studio::textFont (15.0f, "Semibold"));
    midiLabel.getProperties().set ("studioChip", 3);
    midiLabel.setColour (juce::Label::textColourId, juce::Colour (studio::palette::red)); // no input open yet

    for (auto* caption : { &kitCaption, &probarCaption })
    {
        caption->setFont (studio::textFont (15.0f));
        caption->setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
    }
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the final "a" would become part of \xad. "M\xc3\xbasica" below needs no break, since
    // "s" is not a hex digit.
    drumsCaption.setText (juce::String::fromUTF8 ("Bater\xc3\xad"
                                                  "a"),
                          juce::dontSendNotification);
    musicCaption.setText (juce::String::fromUTF8 ("M\xc3\xbasica"), juce::dontSendNotification);
    for (auto* caption : { &drumsCaption, &musicCaption })
        caption->setFont (studio::textFont (16.0f, "Semibold"));

    statusLine.setFont (studio::monoFont (14.0f));
    statusLine.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));
    statuslines::styleStatusLabel (audioDeviceLine);
    statuslines::styleStatusLabel (statisticsLine);
    statisticsLine.setJustificationType (juce::Justification::centredRight);

    drumVolumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    drumVolumeSlider.setRange (0.0, 1.0, 0.01);
    // The false leaves the text box editable, so a volume can be typed as well as dragged; either
    // way the range above limits it to 0 to 1 in steps of 0.01.
    drumVolumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 24);
    drumVolumeSlider.setComponentID ("transport-progress");
    drumVolumeSlider.setTooltip ("Volumen de bateria");
    drumVolumeSlider.setColour (juce::Slider::thumbColourId, juce::Colour (studio::palette::light));
    drumVolumeSlider.setColour (juce::Slider::trackColourId, juce::Colour (studio::palette::pink));

    pedalCC4Toggle.setComponentID ("ui-cc4");
    listenButton.setComponentID ("ui-icon-sound");

    setToolButtonLook (viewToggle, "ui-icon-kit");
    setToolButtonLook (mixerButton, "ui-icon-mix");
    setToolButtonLook (effectsButton, "ui-icon-fx");
    setToolButtonLook (presetsButton, "ui-icon-preset");
    setToolButtonLook (cymbalsButton, "ui-icon-cymbal");
    viewToggle.setTooltip ("Alternar la bateria de referencia y la vista MIDI clasica");

    songsButton.setTooltip ("Mostrar u ocultar la biblioteca de canciones");
}

// Combines the stored choice with what can be shown: a stored "Kit 3D" becomes "Kit 2D" when the
// reference images are not available. The result is not saved here; only a click on the toggle
// writes it.
void PlayPage::setUpViewToggle()
{
    // Disabled without the images, so a click cannot reach toggleKitView, which flips the mode
    // without checking for them.
    viewToggle.setEnabled (kitView.isReferenceKitAvailable());
    loadViewMode();
    referenceView = referenceView && kitView.isReferenceKitAvailable();
    viewToggle.setButtonText (referenceView ? "Kit 3D" : "Kit 2D");
    // The button only mirrors referenceView, which holds the real state. Setting it silently keeps
    // a change made in code from looking like a click.
    viewToggle.setToggleState (referenceView, juce::dontSendNotification);
    viewToggle.onClick = [this] { toggleKitView(); };
}

void PlayPage::toggleKitView()
{
    referenceView = ! referenceView;
    // mouseMove returns early in the classic view, so a piece left hovered here would stay so
    // until the mouse left the page.
    hoveredPiece = piece::none;
    viewToggle.setButtonText (referenceView ? "Kit 3D" : "Kit 2D");
    viewToggle.setToggleState (referenceView, juce::dontSendNotification);
    saveViewMode();
    // The picture's shape depends on the view, so its area must be computed again. In a space of
    // 1000 by 400, the default photo fits at about 711 by 400, while the classic column may be up
    // to 800 by 400.
    layOut();
    repaint();
}

//==============================================================================
void PlayPage::timerCallback()
{
    refresh();
}

bool PlayPage::refresh()
{
    snapshot = engineControl.snapshot();

    refreshTransport();
    refreshLoop();

    takeMidiDeviceChanges();
    midiInputQueues.takeAll (takenMidiLogLines, takenLearnNotes);
    takeDeviceMidi();
    const bool notesTaken = handleLearnNotes (takenLearnNotes);

    refreshInspector();
    if (notesTaken)
        repaint (layout.inspector.forceBar);

    statuslines::show (audioDeviceLine, statisticsLine, snapshot);

    // The picture's highlights fade in this rhythm.
    const int pedal = pedalCC4Toggle.getToggleState() ? snapshot.pedalPosition : -1;
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (kitviewrepaint::isDue (referenceView && kitView.isReferenceKitAvailable(), lastHitTime, now, pedal,
                               notesTaken, wasAnimating, lastPedalShown))
        kitRepaintPending = true;
    // A new hit shows on this refresh; a fading highlight steps at most every fadeStepMs, as
    // the scaled picture costs more than anything else the page draws.
    if (kitRepaintPending && (notesTaken || now - lastKitRepaintMs >= kitviewrepaint::fadeStepMs))
    {
        kitRepaintPending = false;
        lastKitRepaintMs = now;
        repaintKitView();
    }

    refreshLibraryWaveform();

    const bool midiCame = ! takenMidiLogLines.empty();
    showMidiLogLines (takenMidiLogLines);
    showDamagedFileNotices();

    // The classic view is drawn again on every refresh, which is no reason to keep refreshing.
    bool glowing = kitRepaintPending && referenceView && kitView.isReferenceKitAvailable();
    for (const double t : lastHitTime)
        glowing = glowing || (t > 0.0 && now - t < kitviewrepaint::longestGlowMs);
    return midiCame || notesTaken || glowing || snapshot.playing || snapshot.countingIn || snapshot.activeVoices > 0;
}

void PlayPage::showDamagedFileNotices()
{
    // Whichever reader found a damaged data file (at start or later) has moved it aside;
    // the drummer is told here, in the warning colour, until the next status replaces it.
    const auto notices = settings::takeDamagedFileNotices();
    if (notices.isEmpty())
        return;
    // The line is short: the names, and where they went; the tooltip has every sentence.
    juce::StringArray names;
    for (const auto& notice : notices)
        names.addIfNotAlreadyThere (notice.upToFirstOccurrenceOf (" ", false, false));
    const auto text = names.size() == 1 ? names[0] + juce::String::fromUTF8 (" dañado: apartado como .bak")
                                        : names.joinIntoString (", ")
                                              + juce::String::fromUTF8 (" dañados: apartados como .bak");
    statusLine.setText (text, juce::dontSendNotification);
    statusLine.setTooltip (notices.joinIntoString ("\n"));
    statusLine.setColour (juce::Label::textColourId, juce::Colour (studio::palette::red));
}

// Marks only the picture's rectangle, so hits, hovering and fading highlights do not redraw the
// whole page. Until the first layout the area is empty and nothing is marked.
void PlayPage::repaintKitView()
{
    if (! layout.kitViewArea.isEmpty())
        repaint (layout.kitViewArea);
}

//==============================================================================
void PlayPage::paint (juce::Graphics& g)
{
    using namespace studio::palette;
    const bool learning = midiLearn.isLearnActive();
    const int width = getWidth();

    // The reference picture covers its area but for the rounded corners, where the card
    // shows: it is painted on its own and the rest of the page around it, so that its
    // repaint on every frame while a drummer plays fills nothing twice.
    const auto& kitArea = layout.kitViewArea;
    const bool pictureOnly = referenceView && kitView.isReferenceKitAvailable() && ! kitArea.isEmpty();
    if (pictureOnly && g.getClipBounds().intersects (kitArea))
    {
        juce::Graphics::ScopedSaveState kitState (g);
        g.reduceClipRegion (kitArea);
        g.setColour (juce::Colour (listBackground));
        constexpr int corner = 8;
        const int right = kitArea.getRight() - corner, bottom = kitArea.getBottom() - corner;
        for (const auto& c : { kitArea.withSize (corner, corner), kitArea.withLeft (right).withHeight (corner),
                               kitArea.withTop (bottom).withWidth (corner), kitArea.withLeft (right).withTop (bottom) })
            g.fillRect (c);
        kitView.paint (g, kitArea, kitViewState());
    }
    juce::Graphics::ScopedSaveState pageState (g);
    if (pictureOnly)
    {
        g.excludeClipRegion (kitArea);
        if (g.isClipEmpty())
            return;
    }

    g.fillAll (juce::Colour (windowBackground));

    const int bandHeight = layout.panelGroupArea.getBottom() + 4;
    g.setColour (juce::Colour (windowBackground));
    g.fillRect (0, 0, width, bandHeight);
    g.setColour (juce::Colour (rule));
    g.fillRect (0, bandHeight - 1, width, 1);

    drawPanel (g, layout.panelGroupArea, well, 8.0f);

    drawPanel (g, layout.kitCardArea, listBackground, 8.0f);
    if (learning && ! layout.kitCardArea.isEmpty())
    {
        g.setColour (juce::Colour (learn));
        g.drawRoundedRectangle (layout.kitCardArea.toFloat().reduced (1.5f), 8.0f, 2.0f);
    }

    drawPanel (g, layout.inspector.area, headerBackground, 8.0f);
    drawPanel (g, layout.libraryArea, headerBackground, 8.0f);
    drawPanel (g, layout.transport.area, headerBackground, 8.0f);

    g.setColour (juce::Colour (learning ? learn : rule));
    g.fillRect (layout.kitRule);

    if (! layout.statusStrip.isEmpty())
    {
        const int top = layout.statusStrip.getY() - 2;
        g.setColour (juce::Colour (well).withAlpha (0.78f));
        g.fillRect (0, top, width, getHeight() - top);
        g.setColour (juce::Colour (rule));
        g.fillRect (0, top, width, 1);
    }

    if (const auto badge = layout.transport.songBadge; ! badge.isEmpty())
    {
        const auto r = badge.toFloat();
        g.setColour (juce::Colour (well));
        g.fillRoundedRectangle (r.reduced (0.5f), 6.0f);
        g.setColour (juce::Colour (outline));
        g.drawRoundedRectangle (r.reduced (1.5f), 6.0f, 1.0f);
        studio::drawIcon (g, "file", r.withSizeKeepingCentre (12.0f, 12.0f), juce::Colour (light));
    }

    g.setColour (juce::Colour (textDim));
    g.setFont (studio::textFont (15.0f));
    g.drawText (juce::String::fromUTF8 ("Pista de acompa\xc3\xb1"
                                        "amiento"),
                layout.transport.songSubtitle, juce::Justification::centredLeft, true);

    if (! layout.inspector.rule.isEmpty())
    {
        g.setColour (juce::Colour (rule));
        g.fillRect (layout.inspector.rule);
    }

    if (const auto bar = layout.inspector.forceBar; ! bar.isEmpty())
    {
        drawPanel (g, layout.inspector.forceCard, well, 6.0f);
        const auto r = bar.toFloat();
        const float corner = r.getHeight() / 2.0f;
        g.setColour (juce::Colour (track));
        g.fillRoundedRectangle (r, corner);

        const int velocity = lastHitVelocity[(size_t) getSelectedPiece()];
        const float filled = (float) velocity * r.getWidth() / 127.0f;
        if (filled > 0.0f)
        {
            g.setColour (juce::Colour (velocity <= 100 ? cyan : hotPink));
            g.fillRoundedRectangle (r.withWidth (juce::jmin (filled, r.getWidth())), corner);
        }
    }

    if (midiRow.logShown)
        drawPanel (g, layout.midiLogArea, well, 8.0f);

    if (! pictureOnly)
        kitView.paint (g, layout.kitViewArea, kitViewState());
}

// Painting and both mouse lookups build their state here, so a click is tested against the same
// selection, view and map that the picture shows. The state holds pointers into the page, not
// copies: use it at once and do not keep it beyond the page's life.
KitViewState PlayPage::kitViewState() const
{
    KitViewState s;
    s.referenceView = referenceView;
    s.selected = getSelectedPiece();
    s.hovered = hoveredPiece;
    s.learnActive = midiLearn.isLearnActive();
    s.pedalCC4 = pedalCC4Toggle.getToggleState();
    s.pedalPosition = snapshot.pedalPosition;
    // The same clock that timerCallback passes to isDue; hit times are compared with it, so they
    // must be in these milliseconds as well.
    s.nowMs = juce::Time::getMillisecondCounterHiRes();
    s.lastHitTime = &lastHitTime;
    s.lastHitVelocity = &lastHitVelocity;
    s.midiMap = &midiLearn.midiMap;
    return s;
}

//==============================================================================
void PlayPage::mouseMove (const juce::MouseEvent& event)
{
    if (! referenceView)
        return;

    // The picture is painted by the page itself, so the event's position and kitViewArea share the
    // page's coordinates and need no conversion.
    const auto piece = kitView.hoveredPieceAt (event.position, layout.kitViewArea, kitViewState());
    // The mouse moves far more often than the piece under it changes; repainting only on a change
    // avoids redrawing the picture at every step.
    if (piece != hoveredPiece)
    {
        hoveredPiece = piece;
        repaintKitView();
    }
}

// JUCE also sends this when the pointer moves from the page onto one of its child controls, so the
// highlight does not linger there.
void PlayPage::mouseExit (const juce::MouseEvent&)
{
    if (hoveredPiece != piece::none)
    {
        hoveredPiece = piece::none;
        repaintKitView();
    }
}

void PlayPage::mouseDown (const juce::MouseEvent& event)
{
    // Unlike hovering, a click selects a piece in both views. A point on no piece gives an invalid
    // id and leaves the selection alone.
    const auto piece = kitView.pieceAt (event.position, layout.kitViewArea, kitViewState());
    if (piece::isValid (piece))
    {
        // A combo box reserves id 0 for "nothing selected", so piece 0 is item 1. The selector
        // remains the one place that holds the selection, and the synchronous notification lets
        // its handler finish before the repaint.
        pieceSelector.setSelectedId (piece + 1, juce::sendNotificationSync);
        repaintKitView();
    }
}

//==============================================================================
void PlayPage::resized()
{
    layOut();
}

void PlayPage::layOut()
{
    playlayout::Input in;
    in.width = getWidth();
    in.height = getHeight();
    in.libraryShown = libraryShown;
    in.libraryExists = libraryExists();
    in.referenceView = referenceView;
    in.photoAvailable = kitView.isReferenceKitAvailable();
    in.photoWidth = kitView.getPhotoWidth();
    in.photoHeight = kitView.getPhotoHeight();
    in.midiViewOn = midiRow.logShown;
    layout = playlayout::compute (in);

    const auto& l = layout;
    kitCaption.setBounds (l.kitCaption);
    kitRow.kitSelector.setBounds (l.kitSelector);
    kitRow.variationsSelector.setBounds (l.variations);
    kitRow.variationsSelector.setVisible (! l.variations.isEmpty());
    kitRow.loadKitButton.setBounds (l.loadKit);
    kitRow.kitsFolderButton.setBounds (l.kitsFolder);
    inspector.kitLine.setBounds (l.kitLine);

    viewToggle.setBounds (l.viewToggle);
    mixerButton.setBounds (l.mixer);
    effectsButton.setBounds (l.effects);
    presetsButton.setBounds (l.presets);
    cymbalsButton.setBounds (l.cymbals);

    audioDeviceLine.setBounds (l.audioDeviceLine);
    statisticsLine.setBounds (l.statusStrip);
    statisticsLine.setFont (studio::monoFont (l.statisticsFontSize));

    const auto& t = l.transport;
    transport.songName.setBounds (t.songName);
    tempoLoop.tempoLoopButton.setBounds (t.tempoLoop);
    songsButton.setBounds (t.songs);
    transport.openAudioButton.setBounds (t.openAudio);
    transport.playButton.setBounds (t.play);
    transport.stopButton.setBounds (t.stop);
    transport.recordButton.setBounds (t.record);
    transport.takesButton.setBounds (t.takes);
    transport.timeLabel.setBounds (t.time);
    transport.positionSlider.setBounds (t.position);
    drumsCaption.setBounds (t.drumsCaption);
    drumVolumeSlider.setBounds (t.drumVolume);
    musicCaption.setBounds (t.musicCaption);
    transport.musicVolumeSlider.setBounds (t.musicVolume);

    if (! l.libraryArea.isEmpty())
        placeLibrary (l.libraryPanel);

    inspector.place (l.inspector);

    probarCaption.setBounds (l.probarCaption);
    pieceSelector.setBounds (l.pieceSelector);
    listenButton.setBounds (l.listen);
    pedalCC4Toggle.setBounds (l.pedalCC4);
    midiRow.logButton.setBounds (l.midiLogButton);
    restoreMapButton.setBounds (l.restoreMap);
    learnButton.setBounds (l.learn);
    moduleCaption.setBounds (l.moduleCaption);
    moduleSelector.setBounds (l.moduleSelector);
    padsButton.setBounds (l.padsButton);
    statusLine.setBounds (l.statusLine);
    inspector.lastHit.setBounds (l.lastHit);
    midiConnectionLine.setBounds (l.midiConnection);
    midiRow.clearButton.setBounds (l.midiClear);
    midiRow.log.setBounds (l.midiLog);

    kitView.updateScaledPhoto (l.kitViewArea);
}

//==============================================================================
void PlayPage::leavingPlayTab()
{
    setHoveredPiece (piece::none);
    if (midiLearn.isLearnActive())
        cancelMidiLearn();

    for (auto* window : { static_cast<juce::DocumentWindow*> (tempoLoop.window.getWindow()), cymbalWindow.get(),
                          audioWindow.get(), mixerWindow.get(), effectsWindow.get(), padsWindow.get() })
        if (window != nullptr)
            window->setVisible (false);
}

void PlayPage::setHoveredPiece (PieceId newPiece)
{
    if (hoveredPiece != newPiece)
    {
        hoveredPiece = newPiece;
        repaintKitView();
    }
}
