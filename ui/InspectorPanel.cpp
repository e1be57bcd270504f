#include "ui/InspectorPanel.h"

#include "core/StripParameters.h"
#include "engine/SampleChooser.h"

#include "kits/KitDiscovery.h"
#include "theme/Theme.h"

#include <cmath>

namespace
{
void setUpSlider (juce::Slider& slider, const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, true, 65, 20);
    slider.setComponentID ("inspector-slider");
    slider.setTooltip (tooltip);
}

void setUpCaption (juce::Label& label, const juce::String& tooltip)
{
    label.setFont (studio::textFont (16.0f, "Semibold"));
    label.setTooltip (tooltip);
}
} // namespace

InspectorPanel::InspectorPanel()
{
    const auto dim = juce::Colour (studio::palette::textDim);
    const auto bright = juce::Colour (studio::palette::text);

    kitLine.setText (kits::studioDefaultName, juce::dontSendNotification);
    kitLine.setFont (studio::monoFont (14.0f));
    kitLine.setColour (juce::Label::textColourId, dim);
    kitLine.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    kitLine.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    kitLine.setJustificationType (juce::Justification::centredLeft);
    kitLine.getProperties().set ("studioChip", 1);

    lastHit.setFont (studio::monoFont (14.0f));
    lastHit.setJustificationType (juce::Justification::centredRight);
    lastHit.setColour (juce::Label::textColourId, bright);

    header.setFont (studio::textFont (14.0f, "Semibold").withExtraKerningFactor (0.06f));
    header.setColour (juce::Label::textColourId, dim);
    pieceName.setFont (studio::textFont (22.0f, "Semibold"));
    pieceKind.setFont (studio::textFont (15.0f));
    pieceKind.setColour (juce::Label::textColourId, dim);

    midiChip.setFont (studio::monoFont (14.0f));
    midiChip.setJustificationType (juce::Justification::centredRight);
    midiChip.setColour (juce::Label::textColourId, bright);
    midiChip.getProperties().set ("studioChip", 1);

    const juce::String forceTip ("Fuerza MIDI del ultimo golpe: 1 suave, 127 fuerte.");
    setUpCaption (forceCaption, forceTip);
    forceValue.setFont (studio::monoFont (14.0f));
    forceValue.setJustificationType (juce::Justification::centredRight);
    forceValue.setTooltip (forceTip);

    const juce::String pitchTip ("Valores negativos: mas grave. Positivos: mas agudo. 0 = tono original.");
    const juce::String volumeTip ("Volumen de esta pieza, independiente de las otras. 0 dB = nivel original.");
    const juce::String reverbTip ("Cantidad de reverberacion de sala: 0% seco; valores altos dan mas ambiente.");
    reverbCaption.setText (juce::String::fromUTF8 ("Reverberaci\xc3\xb3n (sala)"), juce::dontSendNotification);
    setUpCaption (pitchCaption, pitchTip);
    setUpCaption (volumeCaption, volumeTip);
    setUpCaption (reverbCaption, reverbTip);

    const juce::String notesTip ("Notas que activan esta pieza desde tu bateria. Para asignarlas, pulsa Mapear MIDI.");
    notesCaption.setFont (studio::textFont (15.0f));
    notesCaption.setColour (juce::Label::textColourId, dim);
    notesCaption.setTooltip (notesTip);
    noteList.setFont (studio::monoFont (14.0f));
    noteList.setColour (juce::Label::textColourId, bright);
    noteList.getProperties().set ("studioChip", 1);
    noteList.setTooltip (notesTip);

    soundStatus.setFont (studio::textFont (15.0f));
    soundStatus.setColour (juce::Label::textColourId, dim);
    soundStatus.setTooltip (
        "Intensidad de la grabacion seleccionada automaticamente; para hi-hat, apertura del ultimo golpe.");
    pedalStatus.setFont (studio::textFont (15.0f));
    pedalStatus.setColour (juce::Label::textColourId, dim);
    pedalStatus.setTooltip ("Posicion del pedal CC4. 0% abierto = cerrado, 100% abierto = abierto.");

    setUpSlider (pitchSlider, pitchTip);
    const auto& pitch = strip::parameter (strip::pitch);
    pitchSlider.setRange (pitch.minimum, pitch.maximum, pitch.step);
    pitchSlider.setTextValueSuffix (" st");
    pitchSlider.setColour (juce::Slider::trackColourId, juce::Colour (studio::palette::light));

    setUpSlider (volumeSlider, volumeTip);
    const auto& gain = strip::parameter (strip::gain);
    volumeSlider.setRange (gain.minimum, gain.maximum, gain.step);
    volumeSlider.textFromValueFunction = [] (double gain)
    { return gain <= 0.0 ? juce::String ("-inf dB") : juce::String (20.0 * std::log10 (gain), 1) + " dB"; };
    volumeSlider.valueFromTextFunction = [] (const juce::String& text)
    { return text.contains ("inf") ? 0.0 : std::pow (10.0, text.getDoubleValue() / 20.0); };
    volumeSlider.setColour (juce::Slider::thumbColourId, juce::Colour (studio::palette::pink));
    volumeSlider.setColour (juce::Slider::trackColourId, juce::Colour (studio::palette::pink));
    volumeSlider.setValue (gain.defaultValue, juce::dontSendNotification);

    setUpSlider (reverbSlider, reverbTip);
    // The send shown in percent.
    const auto& reverb = strip::parameter (strip::reverb);
    reverbSlider.setRange (reverb.minimum * 100.0, reverb.maximum * 100.0, 1.0);
    reverbSlider.setTextValueSuffix (" %");
    reverbSlider.setColour (juce::Slider::thumbColourId, juce::Colour (studio::palette::gold));
    reverbSlider.setColour (juce::Slider::trackColourId, juce::Colour (studio::palette::gold));

    testVelocity.addItem ("Suave 32", 32);
    testVelocity.addItem ("Medio 64", 64);
    testVelocity.addItem ("Fuerte 120", 120);
    testVelocity.setSelectedId (64, juce::dontSendNotification);
    testVelocity.setTooltip ("Fuerza MIDI de Escuchar / Probar pieza. No modifica la fuerza de la bateria real.");

    variationsCaption.setFont (studio::textFont (15.0f));
    variationsCaption.setColour (juce::Label::textColourId, dim);
    pieceVariations.addItem ("Como el kit", 1);
    for (int m = 0; m < variation::modeCount; ++m)
        pieceVariations.addItem (variation::modeLabel ((variation::Mode) m), m + 2);
    pieceVariations.setSelectedId (1, juce::dontSendNotification);
    pieceVariations.setTooltip ("Como se alternan los samples de cada capa de esta pieza; \"Como el kit\" sigue la "
                                "eleccion junto a la lista de kits");

    testPieceButton.setColour (juce::TextButton::buttonColourId, juce::Colour (studio::palette::light));
    testPieceButton.setColour (juce::TextButton::textColourOffId, juce::Colour (studio::palette::ink));
}

void InspectorPanel::addTo (juce::Component& page)
{
    for (auto* c : std::initializer_list<juce::Component*> {
             &kitLine,      &lastHit,       &header,        &pieceName,    &pieceKind,
             &midiChip,     &forceCaption,  &forceValue,    &notesCaption, &noteList,
             &soundStatus,  &pedalStatus,   &pitchSlider,   &volumeSlider, &reverbSlider,
             &pitchCaption, &volumeCaption, &reverbCaption, &testVelocity, &testPieceButton,
             &variationsCaption, &pieceVariations })
        page.addAndMakeVisible (c);
}

void InspectorPanel::place (const playlayout::Inspector& a)
{
    header.setBounds (a.header);
    midiChip.setBounds (a.midiChip);
    pieceName.setBounds (a.pieceName);
    pieceKind.setBounds (a.pieceKind);
    forceCaption.setBounds (a.forceCaption);
    forceValue.setBounds (a.forceValue);
    soundStatus.setBounds (a.soundStatus);
    pedalStatus.setBounds (a.pedalStatus);
    pitchSlider.setBounds (a.pitchSlider);
    pitchCaption.setBounds (a.pitchCaption);
    volumeSlider.setBounds (a.volumeSlider);
    volumeCaption.setBounds (a.volumeCaption);
    reverbSlider.setBounds (a.reverbSlider);
    reverbCaption.setBounds (a.reverbCaption);
    notesCaption.setBounds (a.notesCaption);
    noteList.setBounds (a.noteList);
    testVelocity.setBounds (a.testVelocity);
    testPieceButton.setBounds (a.testPiece);
    variationsCaption.setBounds (a.variationsCaption);
    pieceVariations.setBounds (a.variations);
    variationsCaption.setVisible (! a.variations.isEmpty());
    pieceVariations.setVisible (! a.variations.isEmpty());
}
