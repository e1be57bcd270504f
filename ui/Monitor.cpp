#include "ui/Monitor.h"

#include "settings/AudioSettings.h"
#include "theme/Theme.h"

Monitor::Monitor()
{
    // Children, in the page's order.
    addAndMakeVisible (midiLabel);
    addAndMakeVisible (midiConnectionLine);
    addAndMakeVisible (midiDeviceSelector);
    addAndMakeVisible (midiRefreshButton);
    addAndMakeVisible (midiClearButton);
    addAndMakeVisible (midiLog);
    addAndMakeVisible (statusLine);
    addAndMakeVisible (restoreMapButton);
    addAndMakeVisible (learnButton);
    addAndMakeVisible (audioButton);
    addAndMakeVisible (drumVolumeSlider);
    addAndMakeVisible (pieceSelector);
    addAndMakeVisible (pedalCC4Toggle);
    addAndMakeVisible (presetsButton);
    addAndMakeVisible (midiLogButton);

    // Ids, captions, fonts, colours, tooltips and properties.
    audioButton.setComponentID ("ui-icon-mix");

    midiRefreshButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x21BB));
    midiRefreshButton.setComponentID ("ui-glyph-refresh");
    midiRefreshButton.setTooltip ("Actualizar dispositivos MIDI");

    midiLabel.setFont (studio::textFont (15.0f, "Semibold"));
    midiLabel.getProperties().set ("studioChip", 3);
    midiLabel.setColour (juce::Label::textColourId, juce::Colour (studio::palette::red)); // no input open yet

    // Transparent, so that the selector blends into the MIDI chip of the top bar.
    midiDeviceSelector.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    midiDeviceSelector.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    midiDeviceSelector.setTextWhenNothingSelected ("Sin conexion MIDI");
    midiDeviceSelector.setTooltip ("Dispositivo MIDI");

    statusLine.setFont (studio::monoFont (14.0f));
    statusLine.setColour (juce::Label::textColourId, juce::Colour (studio::palette::textDim));

    drumVolumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    drumVolumeSlider.setRange (0.0, 1.0, 0.01);
    drumVolumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 24);
    drumVolumeSlider.setComponentID ("transport-progress");
    drumVolumeSlider.setTooltip ("Volumen de bateria");
    drumVolumeSlider.setColour (juce::Slider::thumbColourId, juce::Colour (studio::palette::light));
    drumVolumeSlider.setColour (juce::Slider::trackColourId, juce::Colour (studio::palette::pink));

    pedalCC4Toggle.setComponentID ("ui-cc4");

    presetsButton.setComponentID ("ui-icon-preset");
    presetsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (studio::palette::well));
    presetsButton.getProperties().set ("studioStyle", 2);

    setUpKitControls();

    // Stored settings, in the start-up order: the practice values, the kit view, the
    // audio device with the drum volume, the pedal mode, then the built-in kit's mix.
    // Nothing is written here; a missing file simply leaves the defaults.
    loadPracticeSettings();
    loadViewMode();
    setUpMidiControls();
    setUpMidiLearnControls();
    loadMidiMap();
    const auto audioSettings = loadAudioSettings();
    audioDeviceError = engine.openAudioDevice (audioSettings.deviceState.get());
    if (audioDeviceError.isNotEmpty())
        statusLine.setText (audioDeviceError, juce::dontSendNotification);
    setUpPieceSelector();
    setUpPedalCC4 (audioSettings.hiHatCC4);
    presetsButton.onClick = [this] { showPresetsMenu(); };
    loadMixerSettings();

    // Then the last kit, whose own mix replaces the built-in kit's.
    reloadLastKit();

    // The tabs give the real size.
    setSize (1100, 620);

    refreshMidiDevices(); // the first MIDI input opens
    startTimer (30);
}

Monitor::~Monitor()
{
    stopTimer();
    savePracticeSettings();
    presetChooser.reset();
    closeMidiDevice(); // before the engine that its callback feeds goes away
    kitChooser.reset();
    saveMixerSettings();
    saveAudioSettings();
    // The members go in reverse order, the engine last (it closes the device).
}

void Monitor::timerCallback()
{
    midiInputQueues.takeAll (takenMidiLogLines, takenLearnNotes);
    handleLearnNotes (takenLearnNotes);
    showMidiLogLines (takenMidiLogLines);
}

void Monitor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (studio::palette::windowBackground));
}

void Monitor::resized()
{
    // Provisional places for the MIDI controls until the page layout places them.
    auto area = getLocalBounds().reduced (8);
    statusLine.setBounds (area.removeFromBottom (24));
    auto row = area.removeFromBottom (28);
    midiConnectionLine.setBounds (row.removeFromRight (row.getWidth() / 3));
    for (auto* c :
         { (juce::Component*) &pieceSelector, (juce::Component*) &learnButton, (juce::Component*) &restoreMapButton,
           (juce::Component*) &midiLogButton, (juce::Component*) &midiClearButton })
        c->setBounds (row.removeFromLeft (120).reduced (2, 0));
    if (midiLogShown)
        midiLog.setBounds (area.removeFromBottom (juce::jmin (160, area.getHeight())));

    layOutKitControls (getLocalBounds());

    // Provisional places for the drum volume, the pedal mode and the presets, one row
    // below the kit controls, until the page layout places them.
    auto mixRow = getLocalBounds().reduced (12).withTrimmedTop (38).removeFromTop (30);
    drumVolumeSlider.setBounds (mixRow.removeFromLeft (300));
    mixRow.removeFromLeft (8);
    pedalCC4Toggle.setBounds (mixRow.removeFromLeft (120));
    mixRow.removeFromLeft (8);
    presetsButton.setBounds (mixRow.removeFromLeft (110));
}

void Monitor::leavingPlayTab()
{
    setHoveredPiece (piece::none);
    if (midiLearn.isLearnActive())
        cancelMidiLearn();
}

void Monitor::setHoveredPiece (PieceId newPiece)
{
    if (hoveredPiece != newPiece)
    {
        hoveredPiece = newPiece;
        repaint();
    }
}
