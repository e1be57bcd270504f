#include "ui/TransportControls.h"

#include "theme/Theme.h"

TransportControls::TransportControls()
{
    openAudioButton.setComponentID ("ui-icon-file");
    playButton.setComponentID ("ui-icon-play");
    stopButton.setComponentID ("ui-icon-stop");

    recordButton.setTooltip ("Grabar una toma: pulsa otra vez para terminarla");
    takesButton.setTooltip ("Tomas grabadas: escuchar, renombrar, borrar, exportar");
    showRecording (false);

    playButton.setColour (juce::TextButton::buttonColourId, juce::Colour (studio::palette::light));
    playButton.setColour (juce::TextButton::textColourOffId, juce::Colour (studio::palette::ink));

    songName.setTooltip ("Nombre del archivo de audio cargado");
    songName.setFont (studio::textFont (18.0f, "Semibold"));
    songName.setMinimumHorizontalScale (1.0f);
    songName.setBorderSize ({});

    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    timeLabel.setFont (studio::monoFont (14.0f));
    timeLabel.setJustificationType (juce::Justification::centredRight);

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    positionSlider.setRange (0.0, 1.0, 0.01);
    positionSlider.setComponentID ("transport-progress");
    positionSlider.setColour (juce::Slider::thumbColourId, juce::Colour (studio::palette::light));
    positionSlider.setColour (juce::Slider::trackColourId, juce::Colour (studio::palette::cyan));

    musicVolumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    musicVolumeSlider.setRange (0.0, 1.0, 0.01);
    musicVolumeSlider.setValue (0.25, juce::dontSendNotification);
    musicVolumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 55, 22);
    musicVolumeSlider.setTooltip ("Volumen musica");
    musicVolumeSlider.setComponentID ("transport-progress");
    musicVolumeSlider.setColour (juce::Slider::thumbColourId, juce::Colour (studio::palette::pink));
    musicVolumeSlider.setColour (juce::Slider::trackColourId, juce::Colour (studio::palette::pink));
}

void TransportControls::showRecording (bool on)
{
    recordButton.setButtonText (on ? juce::String::fromUTF8 ("\u25cf Grabando") : juce::String ("Grabar"));
    recordButton.setToggleState (on, juce::dontSendNotification);
    recordButton.setColour (juce::TextButton::buttonColourId,
                            juce::Colour (on ? studio::palette::red : studio::palette::widgetBackground));
    recordButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (studio::palette::red));
    recordButton.setColour (juce::TextButton::textColourOffId,
                            juce::Colour (on ? studio::palette::light : studio::palette::red));
    recordButton.setColour (juce::TextButton::textColourOnId, juce::Colour (studio::palette::light));
}
