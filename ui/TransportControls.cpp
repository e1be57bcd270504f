#include "ui/TransportControls.h"

#include "theme/Theme.h"

TransportControls::TransportControls()
{
    openAudioButton.setComponentID ("ui-icon-file");
    playButton.setComponentID ("ui-icon-play");
    stopButton.setComponentID ("ui-icon-stop");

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
