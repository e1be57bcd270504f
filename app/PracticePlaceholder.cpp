#include "app/PracticePlaceholder.h"

#include "theme/Theme.h"

juce::Rectangle<int> PracticePlaceholder::cardBounds (int width, int height)
{
    const int room = juce::jmax (width - 60, 0);
    const int cw = juce::jmin (room, 560);
    const int x = (room - cw) / 2 + 30;
    const int y = height > 60 ? (height - 210) / 2 + 30 : -45;
    return {x, y, cw, 150};
}

void PracticePlaceholder::paint (juce::Graphics& g)
{
    using namespace studio;
    g.fillAll (juce::Colour (palette::windowBackground));

    const auto card = cardBounds (getWidth (), getHeight ());
    drawCard (g, card.toFloat (), juce::Colour (palette::headerBackground), 8.0f, 0.92f);

    const int textW = juce::jmax (card.getWidth () - 48, 0);
    g.setColour (juce::Colour (palette::text));
    g.setFont (textFont (26.0f, "Semibold"));
    g.drawFittedText ("Practicar", {card.getX () + 24, card.getY () + 18, textW, 44}, juce::Justification::centred, 1);

    g.setColour (juce::Colour (palette::textDim));
    g.setFont (textFont (15.0f));
    g.drawFittedText ("Esta seccion se desarrollara mas adelante.\n"
                      "Vuelve a Tocar para reproducir tus canciones y usar tu bateria.",
                      {card.getX () + 24, card.getY () + 62, textW, 70}, juce::Justification::centred, 3);
}
