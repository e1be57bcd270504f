#include "ui/Monitor.h"

#include "theme/Theme.h"

Monitor::Monitor ()
{
    audioDeviceError = engine.openAudioDevice (nullptr);

    // Children, in the page's order.
    addAndMakeVisible (midiLabel);
    addAndMakeVisible (midiDeviceSelector);
    addAndMakeVisible (midiRefreshButton);
    addAndMakeVisible (audioButton);

    // Ids, captions, fonts, colours, tooltips and properties.
    audioButton.setComponentID ("ui-icon-mix");

    midiRefreshButton.setButtonText (juce::String::charToString ((juce::juce_wchar)0x21BB));
    midiRefreshButton.setComponentID ("ui-glyph-refresh");
    midiRefreshButton.setTooltip ("Actualizar dispositivos MIDI");

    midiLabel.setFont (studio::textFont (15.0f, "Semibold"));
    midiLabel.getProperties ().set ("studioChip", 3);
    midiLabel.setColour (juce::Label::textColourId, juce::Colour (studio::palette::red)); // no input open yet

    // Transparent, so that the selector blends into the MIDI chip of the top bar.
    midiDeviceSelector.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    midiDeviceSelector.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    midiDeviceSelector.setTextWhenNothingSelected ("Sin conexion MIDI");
    midiDeviceSelector.setTooltip ("Dispositivo MIDI");

    // The tabs give the real size.
    setSize (1100, 620);
}

Monitor::~Monitor () = default;

void Monitor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (studio::palette::windowBackground));
}

void Monitor::resized () {}

void Monitor::leavingPlayTab ()
{
    setHoveredPiece (piece::none);
}

void Monitor::setHoveredPiece (PieceId newPiece)
{
    if (hoveredPiece != newPiece)
    {
        hoveredPiece = newPiece;
        repaint ();
    }
}
